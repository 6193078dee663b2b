#pragma once

#include <QString>
#include <cstdint>
#include <optional>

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

// Which file stands at a path and which version of it: a file replaced (another inode), written
// to (another size or time of change) or touched reads as another version.
struct FileVersion {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = -1;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;
    bool operator==(const FileVersion&) const = default;
};

// The version of the regular file at path (links followed); empty for anything else.
std::optional<FileVersion> VersionOf(const QString& path);

} // namespace platform
