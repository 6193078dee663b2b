#pragma once

#include <QString>
#include <cstdint>

namespace platform {

// What stands at a path for one who wants to attach it: links are followed, nothing blocks.
enum class FileStatus {
    Readable,   // a regular file that can be opened for reading
    Missing,    // nothing (any more), or a link that leads nowhere
    NotAFile,   // a folder, a named pipe, a device or a socket
    Unreadable, // a regular file that cannot be opened for reading
};
FileStatus QueryAttachable(const QString& path);

// The size of the regular file at path; -1 when there is none.
int64_t RegularFileSize(const QString& path);

} // namespace platform
