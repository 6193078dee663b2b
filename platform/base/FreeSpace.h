#pragma once

#include <QString>
#include <cstdint>

namespace platform {

// The bytes an unprivileged writer may still put on the file system that holds path (a folder or
// a file in it); -1 when that cannot be told.
int64_t FreeBytesAt(const QString& path);

// Whether a failed write's errno means the file system is full (space, inodes or quota).
bool IsOutOfSpace(int error);

} // namespace platform
