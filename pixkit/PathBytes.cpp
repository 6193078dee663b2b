/*
 * Turns UTF-16 paths into UTF-8 bytes and uses such bytes to test a file's type and read its
 * start. The functions share no state, and failure shows only as false or an empty string, so
 * callers cannot tell a missing file from an empty one.
 */
#include "pixkit/PathBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pixkit {

namespace {

// Does no range check: the caller must replace lone surrogates first. U+20AC takes the third
// branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

} // namespace

std::string PathBytes(const char16_t* path) {
    std::string out;
    if (!path)
        return out;
    for (const char16_t* p = path; *p; ++p) {
        // Reading p[1] stays in bounds: at worst it is the terminating zero, which is no low
        // surrogate.
        if (IsHighSurrogate(p[0]) && IsLowSurrogate(p[1])) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            AppendUtf8(out,
                       0x10000 + ((char32_t(p[0]) - 0xD800) << 10) + (char32_t(p[1]) - 0xDC00));
            ++p;
        } else if (IsHighSurrogate(*p) || IsLowSurrogate(*p)) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, *p);
        }
    }
    return out;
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
    // Asks the open descriptor, not the path, which may name another file by now.
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        bytes.resize(count);
        const ssize_t got = ::pread(fd, bytes.data(), count, 0);
        // Drops the unread zero padding; a failed read (-1) leaves nothing.
        bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    ::close(fd);
    return bytes;
}

} // namespace pixkit
