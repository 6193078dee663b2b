/*
 * Keeps the files handed to a mail program in entry folders under the private root's outbox, one
 * folder per file. AddReference makes an entry by hard link or copy and records it, and Discard
 * removes the recorded ones when nothing was handed on. Purge and MakeRoom go by what is on disk
 * instead, sorted by modification time, so they also reach entries that other processes made.
 * MakeRoom compares those times with the start times of running hand-off runners and spares the
 * entries that may belong to one.
 */
#include "platform/mapi/Outbox.h"

#include "platform/base/Diagnostics.h"
#include "platform/base/PathText.h"
#include "platform/base/RemoveTree.h"
#include "platform/base/TempFolder.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace platform::mapi {

namespace {

// Compared with the end of a process's executable path, so it has to equal the runner's file name:
// a runner under another name goes unnoticed and its entries may be removed.
constexpr char kRunnerName[] = "ostrel-handoff";
// A hand-off starts its runner right after making its entries: an entry made up to this long
// before a runner started (or a moment after, the clocks' grain) may be that runner's.
constexpr time_t kEntryBeforeRunner = 30;
// Runner starts are worked out in whole seconds and file times are cut to them, so an entry can
// seem slightly newer than its runner.
constexpr time_t kClockGrain = 2;

// A folder of ours, opened without following a link, that only we can write to: one of ours with
// another mode (a strict umask) gets 0700 back.
int OpenPrivateFolder(int parentFd, const char* name) {
    // With O_NOFOLLOW a link in the last place makes the open fail. The checks below use the
    // descriptor, so they apply to the very folder that was opened.
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info {};
    // The owner is tested first, so fchmod is tried just on our own folder. The mask 07777 takes
    // in the set-id and sticky bits: 02700 is reset to 0700 too.
    if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid() ||
        ((info.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Copies into a new file and answers false on any failure, after removing what was written so far.
bool CopyRegularFile(const QByteArray& from, const QByteArray& to) {
    // O_NONBLOCK: a pipe or device is refused below, never waited on.
    const int in = ::open(from.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat info {};
    bool ok = ::fstat(in, &info) == 0 && S_ISREG(info.st_mode);
    // O_EXCL refuses a name that already exists. out is then -1, so the clean-up below cannot
    // delete a file this call did not make.
    const int out =
        ok ? ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)
           : -1;
    ok = out >= 0;
    char buffer[1 << 16];
    while (ok) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0) {
            // An interrupted read is tried again; another error ends the loop with ok false.
            ok = errno == EINTR;
            continue;
        }
        for (ssize_t done = 0; ok && done < got;) {
            // A write may take less than asked: if 40000 of 65536 bytes go out, the next round
            // writes the other 25536.
            const ssize_t put = ::write(out, buffer + done, static_cast<size_t>(got - done));
            ok = put > 0 || (put < 0 && errno == EINTR);
            done += put > 0 ? put : 0;
        }
    }
    // A delayed write error may first show up at close, so a failed close counts as a failed copy.
    if (out >= 0 && ::close(out) != 0)
        ok = false;
    ::close(in);
    if (!ok && out >= 0)
        ::unlink(to.constData());
    return ok;
}

// A process's start, in clock ticks since boot (field 22 of /proc/<pid>/stat); empty when there
// is no such process. With the pid it names one process for good: pids are reused, this pair not.
QByteArray StartTicks(const QByteArray& pid) {
    QFile stat(QByteArrayLiteral("/proc/") + pid + QByteArrayLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    // The process name stands in brackets and may itself hold spaces or brackets, so counting
    // starts after the last ')'. Field 22 is then at index 22 - 3 = 19.
    const qsizetype end = line.lastIndexOf(')');
    if (end < 0)
        return {};
    const QList<QByteArray> fields = line.mid(end + 2).split(' ');
    // Fields after the name start at the state, field 3.
    return fields.size() > 19 ? fields[19] : QByteArray();
}

// The prefix of this process's entry names, such as 812-90417- for pid 812 started at tick 90417.
// It is read once and kept.
QByteArray OwnMaker() {
    static const QByteArray maker = [] {
        const QByteArray pid = QByteArray::number(::getpid());
        return pid + '-' + StartTicks(pid) + '-';
    }();
    return maker;
}

// The boot time in seconds since the epoch, or 0 when it cannot be read. It turns start ticks,
// which count from boot, into times that compare with file times.
time_t BootTime() {
    QFile stat(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : stat.readAll().split('\n')) {
        if (line.startsWith("btime "))
            return static_cast<time_t>(line.mid(6).trimmed().toLongLong());
    }
    return 0;
}

// When each of our hand-off runners that still waits for its mail program started (seconds
// since the epoch).
std::vector<time_t> RunnersWaiting() {
    std::vector<time_t> starts;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return starts;
    const time_t boot = BootTime();
    // sysconf answers -1 on failure; the lower bound of 1 keeps the division below valid.
    const long ticksPerSecond = std::max(1L, ::sysconf(_SC_CLK_TCK));
    while (const dirent* entry = ::readdir(proc)) {
        const QByteArray pid = entry->d_name;
        bool number = false;
        pid.toLongLong(&number);
        struct stat info {};
        // Entries of /proc that are not processes, processes of other users and those that ended
        // since the listing are passed over.
        if (!number || ::stat(("/proc/" + pid).constData(), &info) != 0 ||
            info.st_uid != ::geteuid())
            continue;
        char target[4096];
        const ssize_t length =
            ::readlink(("/proc/" + pid + "/exe").constData(), target, sizeof target - 1);
        // readlink adds no terminating zero, hence the explicit length. The slash makes the whole
        // file name match, not just its ending.
        if (length <= 0 || !QByteArray(target, length).endsWith(QByteArray("/") + kRunnerName))
            continue;
        // At 100 ticks a second, 123456 ticks give a start 1234 seconds after boot. A process that
        // ended meanwhile has no ticks and is left out.
        const QByteArray ticks = StartTicks(pid);
        if (!ticks.isEmpty())
            starts.push_back(boot + static_cast<time_t>(ticks.toLongLong() / ticksPerSecond));
    }
    ::closedir(proc);
    return starts;
}

// One folder in the outbox, with its name relative to it and the folder's own modification time,
// which making the reference inside sets.
struct Entry {
    QByteArray name;
    time_t modified = 0;
};

// The outbox's entries, oldest first.
std::vector<Entry> ListEntries(int outboxFd) {
    std::vector<Entry> entries;
    // closedir closes the descriptor that fdopendir took over, so a duplicate is used and the
    // caller keeps its own. Both share one read position: list a descriptor once, as the callers
    // here do.
    const int listFd = ::dup(outboxFd);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        return entries;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name = entry->d_name;
        struct stat info {};
        if (name == "." || name == ".." ||
            ::fstatat(outboxFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        entries.push_back({name, info.st_mtime});
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.modified < b.modified; });
    return entries;
}

// Counts the blocks open to ordinary users, not those reserved for root. It gives -1 on failure,
// which is less than any request of 0 bytes or more.
int64_t FreeBytes(int fd) {
    struct statvfs info {};
    if (::fstatvfs(fd, &info) != 0)
        return -1;
    return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

} // namespace

QString Outbox::OutboxFolder(bool create) const {
    if (m_strRoot.isEmpty())
        return {};
    const int rootFd = OpenPrivateFolder(AT_FDCWD, NativePath(m_strRoot).constData());
    if (rootFd < 0)
        return {};
    // The result is not needed: the outbox usually exists already, and the open below decides
    // whether it can be used.
    if (create)
        ::mkdirat(rootFd, "outbox", 0700);
    const int outboxFd = OpenPrivateFolder(rootFd, "outbox");
    ::close(rootFd);
    if (outboxFd < 0)
        return {};
    ::close(outboxFd);
    return m_strRoot + QStringLiteral("/outbox");
}

void Outbox::Purge(std::chrono::seconds maxAge) const {
    const QString folder = OutboxFolder(false);
    if (folder.isEmpty())
        return;
    const int fd = OpenPrivateFolder(AT_FDCWD, NativePath(folder).constData());
    if (fd < 0)
        return;
    // For the 72 hours of kOutboxKeep this is 259200 seconds ago. An entry exactly that old stays.
    const time_t cutoff = ::time(nullptr) - static_cast<time_t>(maxAge.count());
    for (const Entry& entry : ListEntries(fd)) {
        if (entry.modified < cutoff)
            RemoveTree(fd, entry.name.constData());
    }
    ::close(fd);
}

bool Outbox::MakeRoom(int64_t bytes) const {
    const int rootFd =
        m_strRoot.isEmpty() ? -1 : OpenPrivateFolder(AT_FDCWD, NativePath(m_strRoot).constData());
    if (rootFd < 0)
        return false;
    int64_t free = FreeBytes(rootFd);
    // With room enough the folder name stays empty, so neither the outbox nor /proc is searched.
    const QString folder = free >= bytes ? QString() : OutboxFolder(false);
    const int fd =
        folder.isEmpty() ? -1 : OpenPrivateFolder(AT_FDCWD, NativePath(folder).constData());
    if (fd >= 0) {
        const std::vector<time_t> runners = RunnersWaiting();
        int removed = 0;
        for (const Entry& entry : ListEntries(fd)) {
            if (free >= bytes)
                break;
            // A mail program may still read what a running hand-off gave it.
            const bool waitedFor = std::any_of(runners.cbegin(), runners.cend(), [&](time_t start) {
                // A runner started at second 1000 protects entries modified from 970 to 1002.
                return entry.modified <= start + kClockGrain &&
                       entry.modified + kEntryBeforeRunner >= start;
            });
            if (waitedFor)
                continue;
            RemoveTree(fd, entry.name.constData());
            ++removed;
            // Measured again instead of added up: removing a hard link frees nothing while the
            // file has another name.
            free = FreeBytes(rootFd);
        }
        ::close(fd);
        if (removed > 0)
            qCInfo(LogMail) << "outbox:" << removed
                            << "oldest entries removed to make room for a send of" << bytes
                            << "bytes";
    }
    ::close(rootFd);
    return free >= bytes;
}

QString Outbox::AddReference(const QString& path, const QString& name) {
    // The name is joined to the entry's path below, so it has to be a plain file name.
    if (!IsPlainFileName(name))
        return {};
    const QByteArray source = NativePath(path);
    struct stat info {};
    // lstat looks at a link itself, so a link is refused even when it leads to a regular file.
    if (::lstat(source.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    const QString folder = OutboxFolder(true);
    if (folder.isEmpty())
        return {};
    // mkdtemp writes the unique ending into this buffer, so entry holds the real path afterwards.
    // A folder of its own lets two attachments share a name.
    QByteArray entry = NativePath(folder) + '/' + OwnMaker() + "XXXXXX";
    if (!::mkdtemp(entry.data()))
        return {};
    ::chmod(entry.constData(), 0700); // whatever the umask
    // A hard link keeps the data when the caller deletes its own name for the file. If both link
    // and copy fail, the entry is empty again and rmdir can remove it.
    const QByteArray reference = entry + '/' + NativePath(name);
    // flags 0: a link is never followed; the same file system, so linking normally succeeds.
    if (::linkat(AT_FDCWD, source.constData(), AT_FDCWD, reference.constData(), 0) != 0 &&
        !CopyRegularFile(source, reference)) {
        ::rmdir(entry.constData());
        return {};
    }
    m_entries.append(PathFromNative(entry));
    return PathFromNative(reference);
}

// An entry whose parent cannot be opened is skipped and left for a later purge. The list is
// cleared either way, so a second call does nothing.
void Outbox::Discard() {
    for (const QString& entry : std::as_const(m_entries)) {
        const QByteArray native = NativePath(entry);
        const qsizetype slash = native.lastIndexOf('/');
        const int parentFd =
            ::open(native.left(slash).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (parentFd < 0)
            continue;
        RemoveTree(parentFd, native.mid(slash + 1).constData());
        ::close(parentFd);
    }
    m_entries.clear();
}

void PurgeOutbox() {
    Outbox(ExistingPrivateTempRoot()).Purge(kOutboxKeep);
}

// An empty root answers false, even for a request of 0 bytes.
bool MakeRoomInOutbox(int64_t bytes) {
    return Outbox(ExistingPrivateTempRoot()).MakeRoom(bytes);
}

} // namespace platform::mapi
