#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace pixkit {

// Writes the bytes as the whole file at path (created, or emptied first), checking every step:
// the open, each write, and the close, at which some file systems first report a write they
// lost. 0 when all of it was written; otherwise the errno of the step that failed.
int WriteWholeFile(const std::string& path, const void* data, std::size_t size);

// The bytes of a regular file, read without ever blocking. Empty when the path is no regular
// file, cannot be read whole, or holds more than limit bytes.
std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t limit);

} // namespace pixkit
