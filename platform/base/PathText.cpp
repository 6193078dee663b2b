#include "platform/base/PathText.h"

#include "platform/base/PathForm.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

QString FileNameOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

QString ExtensionOf(const QString& path) {
    const QString name = FileNameOf(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot);
}

QString FolderWithSlashOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash + 1);
}

bool IsPlainFileName(const QString& name) {
    return !name.isEmpty() && !name.contains(u'/') && name != u"." && name != u"..";
}

QByteArray NativePath(const QString& path) {
    const std::string bytes =
        PathBytesOf({reinterpret_cast<const char16_t*>(path.utf16()), std::size_t(path.size())});
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString PathFromNative(const QByteArray& bytes) {
    const std::u16string text = PathTextOf({bytes.constData(), std::size_t(bytes.size())});
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QString AbsolutePathOf(const QString& path) {
    if (path.startsWith(u'/'))
        return path;
    std::vector<char> folder(4096);
    while (!::getcwd(folder.data(), folder.size())) {
        if (errno != ERANGE)
            return path;
        folder.resize(folder.size() * 2);
    }
    return PathFromNative(QByteArray(folder.data())) + u'/' + path;
}

bool PathExists(const QString& path) {
    const QByteArray native = NativePath(path);
    struct stat info {};
    return !native.isEmpty() && ::stat(native.constData(), &info) == 0;
}

} // namespace platform
