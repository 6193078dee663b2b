#include "platform/mapi/Outbox.h"

#include "platform/base/PathText.h"

#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::mapi {

namespace {

constexpr int kMaxDepth = 16;

// A folder of ours that only we can write to, opened without following a link.
int OpenPrivateFolder(int parentFd, const char* name) {
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid() || (info.st_mode & 07777) != 0700) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Removes name inside parentFd and, for a real folder, everything in it. A link is an entry like
// any other file: it is unlinked, its target is never touched.
void RemoveTree(int parentFd, const char* name, int depth) {
    struct stat info {};
    if (::fstatat(parentFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (!S_ISDIR(info.st_mode)) {
        ::unlinkat(parentFd, name, 0);
        return;
    }
    if (depth >= kMaxDepth)
        return;
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    if (DIR* dir = ::fdopendir(fd)) {
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray child = entry->d_name;
            if (child != "." && child != "..")
                RemoveTree(fd, child.constData(), depth + 1);
        }
        ::closedir(dir); // closes fd
    } else {
        ::close(fd);
    }
    ::unlinkat(parentFd, name, AT_REMOVEDIR);
}

bool CopyRegularFile(const QByteArray& from, const QByteArray& to) {
    // O_NONBLOCK: a pipe or device is refused below, never waited on.
    const int in = ::open(from.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat info {};
    bool ok = ::fstat(in, &info) == 0 && S_ISREG(info.st_mode);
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
            ok = errno == EINTR;
            continue;
        }
        for (ssize_t done = 0; ok && done < got;) {
            const ssize_t put = ::write(out, buffer + done, static_cast<size_t>(got - done));
            ok = put > 0 || (put < 0 && errno == EINTR);
            done += put > 0 ? put : 0;
        }
    }
    if (out >= 0 && ::close(out) != 0)
        ok = false;
    ::close(in);
    if (!ok && out >= 0)
        ::unlink(to.constData());
    return ok;
}

} // namespace

QString Outbox::OutboxFolder(bool create) const {
    if (m_strRoot.isEmpty())
        return {};
    const int rootFd = OpenPrivateFolder(AT_FDCWD, NativePath(m_strRoot).constData());
    if (rootFd < 0)
        return {};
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
    const int listFd = ::dup(fd);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        ::close(fd);
        return;
    }
    const time_t cutoff = ::time(nullptr) - static_cast<time_t>(maxAge.count());
    QList<QByteArray> expired;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name = entry->d_name;
        struct stat info {};
        if (name == "." || name == ".." ||
            ::fstatat(fd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (info.st_mtime < cutoff)
            expired.append(name);
    }
    ::closedir(dir);
    for (const QByteArray& name : expired)
        RemoveTree(fd, name.constData(), 0);
    ::close(fd);
}

QString Outbox::AddReference(const QString& path, const QString& name) {
    if (!IsPlainFileName(name))
        return {};
    const QByteArray source = NativePath(path);
    struct stat info {};
    if (::lstat(source.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    const QString folder = OutboxFolder(true);
    if (folder.isEmpty())
        return {};
    QByteArray entry = NativePath(folder) + "/XXXXXX";
    if (!::mkdtemp(entry.data()))
        return {};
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

void Outbox::Discard() {
    for (const QString& entry : std::as_const(m_entries)) {
        const QByteArray native = NativePath(entry);
        const qsizetype slash = native.lastIndexOf('/');
        const int parentFd =
            ::open(native.left(slash).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (parentFd < 0)
            continue;
        RemoveTree(parentFd, native.mid(slash + 1).constData(), 0);
        ::close(parentFd);
    }
    m_entries.clear();
}

} // namespace platform::mapi
