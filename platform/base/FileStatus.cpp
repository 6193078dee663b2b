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
    // Only a regular file is ever opened: opening a pipe or a device can block or act.
    if (!S_ISREG(info.st_mode))
        return FileStatus::NotAFile;
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return FileStatus::Unreadable;
    ::close(fd);
    return FileStatus::Readable;
}

int64_t RegularFileSize(const QString& path) {
    struct stat info {};
    if (::stat(NativePath(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    return static_cast<int64_t>(info.st_size);
}

} // namespace platform
