#include "platform/base/FreeSpace.h"

#include "platform/base/PathText.h"

#include <cerrno>
#include <sys/statvfs.h>

namespace platform {

int64_t FreeBytesAt(const QString& path) {
    struct statvfs info {};
    if (path.isEmpty() || ::statvfs(NativePath(path).constData(), &info) != 0)
        return -1;
    // No inode left is no room either, whatever the bytes.
    if (info.f_files > 0 && info.f_favail == 0)
        return 0;
    return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

bool IsOutOfSpace(int error) {
    return error == ENOSPC || error == EDQUOT;
}

} // namespace platform
