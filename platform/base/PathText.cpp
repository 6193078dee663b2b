#include "platform/base/PathText.h"

#include <QFile>
#include <sys/stat.h>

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
    return QFile::encodeName(path);
}

QString PathFromNative(const QByteArray& bytes) {
    return QFile::decodeName(bytes);
}

bool PathExists(const QString& path) {
    const QByteArray native = NativePath(path);
    struct stat info {};
    return !native.isEmpty() && ::stat(native.constData(), &info) == 0;
}

} // namespace platform
