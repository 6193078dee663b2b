#include "platform/base/TempFolder.h"

#include "platform/base/PathText.h"

#include <QDir>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A real directory of ours that nobody else may write to.
bool IsPrivateDirectory(const QByteArray& path) {
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 07777) == 0700;
}

QByteArray MakeUniqueFolder(const QByteArray& parent, const char* prefix) {
    QByteArray pattern = parent + '/' + prefix + "XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return {};
    return pattern;
}

QByteArray PrivateRootPath() {
    return NativePath(QDir::tempPath()) + "/ostrel-" + QByteArray::number(::geteuid());
}

} // namespace

QString PrivateTempRoot() {
    const QByteArray root = PrivateRootPath();
    if (::mkdir(root.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    // Whatever was there before, a link or a folder someone else made, is refused, not used.
    if (!IsPrivateDirectory(root))
        return {};
    return PathFromNative(root);
}

QString ExistingPrivateTempRoot() {
    const QByteArray root = PrivateRootPath();
    return IsPrivateDirectory(root) ? PathFromNative(root) : QString();
}

CallTempFolder::~CallTempFolder() {
    for (auto it = m_subfolders.crbegin(); it != m_subfolders.crend(); ++it)
        ::rmdir(NativePath(*it).constData());
    if (!m_strFolder.isEmpty())
        ::rmdir(NativePath(m_strFolder).constData());
}

QString CallTempFolder::NewCopyPath(const QString& fileName) {
    if (!IsPlainFileName(fileName))
        return {};
    if (m_strFolder.isEmpty()) {
        const QString root = PrivateTempRoot();
        if (root.isEmpty())
            return {};
        const QByteArray folder = MakeUniqueFolder(NativePath(root), "call-");
        if (folder.isEmpty())
            return {};
        m_strFolder = PathFromNative(folder);
    }
    QString folder = m_strFolder;
    QString path = folder + u'/' + fileName;
    const auto taken = [this](const QString& candidate) { return m_handedOut.contains(candidate); };
    if (taken(path)) {
        // A second copy of the same name: a subfolder of its own keeps the name for the mail.
        const QByteArray sub = MakeUniqueFolder(NativePath(m_strFolder), "same-name-");
        if (sub.isEmpty())
            return {};
        folder = PathFromNative(sub);
        m_subfolders.append(folder);
        path = folder + u'/' + fileName;
    }
    const int fd = ::open(NativePath(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return {};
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
    return ::unlink(NativePath(path).constData()) == 0;
}

} // namespace platform
