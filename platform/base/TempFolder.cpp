#include "platform/base/TempFolder.h"

#include "platform/base/Diagnostics.h"
#include "platform/base/PathText.h"
#include "platform/base/RemoveTree.h"

#include <QDir>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr char kCallPrefix[] = "call-";

// A descriptor that closes with the object.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int opened) : fd(opened) {}
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

int OpenFolder(int parentFd, const char* path) {
    return ::openat(parentFd, path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// A real directory of ours (never a link: it is not followed), with mode 0700 given back when it
// has another: no one else can have made a folder that is ours, so a wrong mode is our own doing.
bool MakePrivate(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    if ((info.st_mode & 07777) == 0700)
        return true;
    qCInfo(LogMail) << "temporary folder: mode" << Qt::oct << (info.st_mode & 07777)
                    << "of a folder of ours set back to 0700";
    return ::fchmod(fd, 0700) == 0;
}

bool IsPrivateFolder(const QByteArray& path) {
    const Descriptor folder(OpenFolder(AT_FDCWD, path.constData()));
    return folder.fd >= 0 && MakePrivate(folder.fd);
}

// mkdtemp, with mode 0700 whatever the umask.
QByteArray MakeUniqueFolder(const QByteArray& parent, const char* prefix) {
    QByteArray pattern = parent + '/' + prefix + "XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return {};
    if (!IsPrivateFolder(pattern)) {
        ::rmdir(pattern.constData());
        return {};
    }
    return pattern;
}

// TMPDIR as QDir::tempPath reads it, but by its bytes: its name need not be UTF-8.
QByteArray SystemTemp() {
    const QByteArray set = qgetenv("TMPDIR");
    return NativePath(
        QDir::cleanPath(set.isEmpty() ? QStringLiteral("/tmp") : PathFromNative(set)));
}

QByteArray UsualRootPath() {
    return SystemTemp() + "/ostrel-" + QByteArray::number(::geteuid());
}

// A folder of ours made earlier in place of the usual one, named <usual>-XXXXXX.
QByteArray FindFallbackRoot() {
    const QByteArray prefix = "ostrel-" + QByteArray::number(::geteuid()) + '-';
    const QByteArray temp = SystemTemp();
    DIR* dir = ::opendir(temp.constData());
    if (!dir)
        return {};
    QByteArray found;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name = entry->d_name;
        if (name.startsWith(prefix) && name.size() == prefix.size() + 6 &&
            IsPrivateFolder(temp + '/' + name)) {
            found = temp + '/' + name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

QString ExistingRoot(bool create) {
    // Qt answers an empty path for a temporary folder that is not there; "/ostrel-<uid>" it is not.
    if (SystemTemp().isEmpty()) {
        errno = ENOENT;
        return {};
    }
    const QByteArray usual = UsualRootPath();
    if (create && ::mkdir(usual.constData(), 0700) != 0 && errno != EEXIST)
        return {}; // the temporary folder itself is missing, read-only or full
    if (IsPrivateFolder(usual))
        return PathFromNative(usual);
    // A link, a file or a folder of someone else's holds the usual name: it is never used, and it
    // does not keep this user from a private folder.
    QByteArray fallback = FindFallbackRoot();
    if (fallback.isEmpty() && create) {
        fallback = MakeUniqueFolder(
            SystemTemp(), ("ostrel-" + QByteArray::number(::geteuid()) + '-').constData());
        if (!fallback.isEmpty())
            qCInfo(LogMail) << "temporary folder:" << usual
                            << "is not a private folder of ours; using" << fallback;
    }
    return fallback.isEmpty() ? QString() : PathFromNative(fallback);
}

} // namespace

QString PrivateTempRoot() {
    return ExistingRoot(true);
}

QString ExistingPrivateTempRoot() {
    return ExistingRoot(false);
}

void RemoveAbandonedCalls() {
    const QString root = ExistingPrivateTempRoot();
    if (root.isEmpty())
        return;
    const Descriptor rootFd(OpenFolder(AT_FDCWD, NativePath(root).constData()));
    // Exclusive against calls making their folder (they hold it shared until their own folder is
    // locked); when another host sweeps right now, it does this call's work.
    if (rootFd.fd < 0 || !MakePrivate(rootFd.fd) || ::flock(rootFd.fd, LOCK_EX | LOCK_NB) != 0)
        return;
    QList<QByteArray> abandoned;
    if (DIR* dir = ::fdopendir(::dup(rootFd.fd))) {
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray name = entry->d_name;
            if (!name.startsWith(kCallPrefix))
                continue;
            const Descriptor call(OpenFolder(rootFd.fd, name.constData()));
            struct stat info {};
            // A live call holds its folder's lock; the lock went with a process that has gone.
            if (call.fd >= 0 && ::fstat(call.fd, &info) == 0 && info.st_uid == ::geteuid() &&
                ::flock(call.fd, LOCK_EX | LOCK_NB) == 0)
                abandoned.append(name);
        }
        ::closedir(dir);
    }
    for (const QByteArray& name : std::as_const(abandoned)) {
        qCInfo(LogMail) << "temporary folder: removing" << name << "left by a call that has gone";
        RemoveTree(rootFd.fd, name.constData());
    }
    ::flock(rootFd.fd, LOCK_UN);
}

CallTempFolder::~CallTempFolder() {
    for (auto it = m_subfolders.crbegin(); it != m_subfolders.crend(); ++it)
        ::rmdir(NativePath(*it).constData());
    if (!m_strFolder.isEmpty())
        ::rmdir(NativePath(m_strFolder).constData());
    if (m_nFolderLock >= 0)
        ::close(m_nFolderLock);
}

bool CallTempFolder::MakeFolder() {
    const QString root = PrivateTempRoot();
    if (root.isEmpty()) {
        m_nLastError = errno != 0 ? errno : EACCES;
        return false;
    }
    RemoveAbandonedCalls();
    const Descriptor rootFd(OpenFolder(AT_FDCWD, NativePath(root).constData()));
    if (rootFd.fd < 0 || ::flock(rootFd.fd, LOCK_SH) != 0) {
        m_nLastError = errno;
        return false;
    }
    const QByteArray folder = MakeUniqueFolder(NativePath(root), kCallPrefix);
    if (folder.isEmpty()) {
        m_nLastError = errno;
        return false;
    }
    m_nFolderLock = OpenFolder(AT_FDCWD, folder.constData());
    if (m_nFolderLock < 0 || ::flock(m_nFolderLock, LOCK_EX) != 0) {
        m_nLastError = errno;
        ::rmdir(folder.constData());
        return false;
    }
    m_strFolder = PathFromNative(folder);
    return true; // the shared hold on the root goes with its descriptor
}

QString CallTempFolder::NewCopyPath(const QString& fileName) {
    m_nLastError = 0;
    if (!IsPlainFileName(fileName)) {
        m_nLastError = EINVAL;
        return {};
    }
    if (m_strFolder.isEmpty() && !MakeFolder())
        return {};
    QString folder = m_strFolder;
    QString path = folder + u'/' + fileName;
    const auto taken = [this](const QString& candidate) { return m_handedOut.contains(candidate); };
    if (taken(path)) {
        // A second copy of the same name: a subfolder of its own keeps the name for the mail.
        const QByteArray sub = MakeUniqueFolder(NativePath(m_strFolder), "same-name-");
        if (sub.isEmpty()) {
            m_nLastError = errno;
            return {};
        }
        folder = PathFromNative(sub);
        m_subfolders.append(folder);
        path = folder + u'/' + fileName;
    }
    const int fd = ::open(NativePath(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        m_nLastError = errno;
        return {};
    }
    // 0600 whatever the umask: the copy is written through this path later.
    ::fchmod(fd, 0600);
    ::close(fd);
    m_handedOut.append(path);
    return path;
}

bool CallTempFolder::Owns(const QString& path) const {
    return m_handedOut.contains(path);
}

bool CallTempFolder::DeleteCopy(const QString& path, const QStringList& sources) {
    if (!Owns(path) || sources.contains(path))
        return false;
    if (::unlink(NativePath(path).constData()) != 0)
        return false;
    // The name is free again in this call; whatever may stand there later is not ours.
    m_handedOut.removeOne(path);
    return true;
}

} // namespace platform
