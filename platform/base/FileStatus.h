#pragma once

#include <QString>
#include <cstdint>

namespace platform {

// What stands at a path for one who wants to attach it: links are followed, nothing is opened.
enum class FileStatus {
    Readable,   // a regular file this process may read
    Missing,    // nothing (any more), or a link that leads nowhere
    NotAFile,   // a folder, a named pipe, a device or a socket
    Unreadable, // a regular file this process may not read
};
FileStatus QueryAttachable(const QString& path);

// The size of the regular file at path; -1 when there is none.
int64_t RegularFileSize(const QString& path);

} // namespace platform
