#pragma once
// Paths reach the library as UTF-16 text; the file system takes bytes.

#include <string>

namespace pixkit {

// The bytes of a zero-terminated UTF-16 path by the module's one path form, a byte that is not
// UTF-8 back from its lone surrogate U+DC80..U+DCFF. Empty for a null or empty path.
std::string PathBytes(const char16_t* path);

// Whether the path names a regular file (links followed). Checked before anything opens a
// path: a directory, named pipe or device must never be opened for reading.
bool IsRegularFile(const std::string& path);

// The first bytes of a regular file, read without ever blocking; fewer when the file is shorter,
// none when it cannot be opened or is not a regular file.
std::string ReadLeadingBytes(const std::string& path, std::size_t count);

} // namespace pixkit
