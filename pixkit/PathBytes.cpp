/*
 * Converts UTF-16 paths to bytes, tests for regular files and reads their first bytes; a failed
 * system call yields false or an empty string.
 */
#include "pixkit/PathBytes.h"

#include "platform/base/PathForm.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pixkit {

std::string PathBytes(const char16_t* path) {
    return path ? platform::PathBytesOf(path) : std::string();
}

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string ReadLeadingBytes(const std::string& path, std::size_t count) {
    std::string bytes;
    if (path.empty())
        return bytes;
    // O_NONBLOCK: a pipe put in the file's place after the check still cannot hold us.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    struct stat info {};
    // Asks the open descriptor, since the path may name another file by now than when
    // IsRegularFile looked.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        bytes.resize(count);
        const ssize_t got = ::pread(fd, bytes.data(), count, 0);
        // A 10-byte file asked for 64 leaves 10 bytes; an error's -1 leaves none.
        bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    ::close(fd);
    return bytes;
}

} // namespace pixkit
