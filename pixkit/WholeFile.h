#pragma once

#include <cstddef>
#include <string>

namespace pixkit {

// Writes the bytes as the whole file at path (created, or emptied first), checking every step:
// the open, each write, and the close, at which some file systems first report a write they
// lost. 0 when all of it was written; otherwise the errno of the step that failed.
int WriteWholeFile(const std::string& path, const void* data, std::size_t size);

} // namespace pixkit
