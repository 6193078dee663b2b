/*
 * Reads up to limit bytes of a regular file: stat turns other kinds away before the open, and
 * fstat checks again what the descriptor really holds.
 */
#include "platform/base/SmallFile.h"

#include "platform/base/PathText.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::optional<QByteArray> ReadSmallRegularFile(const QString& path, qsizetype limit) {
    const QByteArray native = NativePath(path);
    struct stat info {};
    if (native.isEmpty() || ::stat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<QByteArray> bytes;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        // From here an empty file gives an empty array, not nothing. The buffer starts at full
        // size for read to fill and is cut to got at the end; a failed read drops even the bytes
        // already in.
        bytes.emplace(limit, '\0');
        qsizetype got = 0;
        while (got < limit) {
            const ssize_t n = ::read(fd, bytes->data() + got, static_cast<size_t>(limit - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                bytes.reset();
                break;
            }
            if (n == 0)
                break;
            got += n;
        }
        if (bytes)
            bytes->truncate(got);
    }
    ::close(fd);
    return bytes;
}

} // namespace platform
