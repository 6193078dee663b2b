#include "pixkit/WholeFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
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

std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t limit) {
    if (path.empty())
        return std::nullopt;
    // O_NONBLOCK: a pipe put in the file's place after a check still cannot hold us.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> bytes;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0 &&
        static_cast<std::size_t>(info.st_size) <= limit) {
        std::string content(static_cast<std::size_t>(info.st_size), '\0');
        std::size_t done = 0;
        bool failed = false;
        while (done < content.size()) {
            const ssize_t got =
                ::pread(fd, content.data() + done, content.size() - done, static_cast<off_t>(done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                failed = true; // an error, or a file that shrank while it was read
                break;
            }
            done += static_cast<std::size_t>(got);
        }
        if (!failed)
            bytes = std::move(content);
    }
    ::close(fd);
    return bytes;
}

} // namespace pixkit
