#include "platform/base/FileStatus.h"

#include "platform/base/PathText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

FileStatus QueryAttachable(const QString& path) {
    const QByteArray native = NativePath(path);
    struct stat info {};
    if (native.isEmpty() || ::stat(native.constData(), &info) != 0)
        return FileStatus::Missing;
    if (!S_ISREG(info.st_mode))
        return FileStatus::NotAFile;
    // Asked, not tried: nothing is opened.
    if (::faccessat(AT_FDCWD, native.constData(), R_OK, AT_EACCESS) != 0)
        return FileStatus::Unreadable;
    return FileStatus::Readable;
}

int64_t RegularFileSize(const QString& path) {
    struct stat info {};
    if (::stat(NativePath(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    return static_cast<int64_t>(info.st_size);
}

} // namespace platform
