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

// The status and, for a regular file, its size (-1 for anything else), from one look at the
// path. Every question below is answered from it.
struct FileFacts {
    FileStatus status = FileStatus::Missing;
    int64_t size = -1;
};
FileFacts QueryFileFacts(const QString& path);

FileStatus QueryAttachable(const QString& path);

// The size of the regular file at path; -1 when there is none.
int64_t RegularFileSize(const QString& path);

// The size of the file at path when this process may read it; 0 for anything else (nothing
// there, a folder, pipe or device, a file it may not read).
int64_t ReadableFileSize(const QString& path);

} // namespace platform
