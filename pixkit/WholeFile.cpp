#include "pixkit/WholeFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace pixkit {

int WriteWholeFile(const std::string& path, const void* data, std::size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    int error = 0;
    const auto* at = static_cast<const char*>(data);
    for (std::size_t left = size; left > 0 && error == 0;) {
        const ssize_t written = ::write(fd, at, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write that takes nothing without saying why found no room.
            error = written < 0 ? errno : ENOSPC;
            break;
        }
        at += written;
        left -= static_cast<std::size_t>(written);
    }
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

} // namespace pixkit
