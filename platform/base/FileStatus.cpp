/*
 * Answers questions about a path with stat and an access check. QueryFileFacts does the looking
 * and the three functions after it pass on part of its answer; VersionOf makes its own stat call,
 * as it also needs the device, inode and times. Nothing is cached, so the file can change before
 * the caller acts on an answer.
 */
#include "platform/base/FileStatus.h"

#include "platform/base/PathText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

FileFacts QueryFileFacts(const QString& path) {
    const QByteArray native = NativePath(path);
    struct stat info {};
    // Every stat failure reads as Missing, even a parent folder this process may not search.
    if (native.isEmpty() || ::stat(native.constData(), &info) != 0)
        return {FileStatus::Missing, -1};
    if (!S_ISREG(info.st_mode))
        return {FileStatus::NotAFile, -1};
    const auto size = static_cast<int64_t>(info.st_size);
    // Asked, not tried: nothing is opened (a device could start, a pipe's writer wake).
    if (::faccessat(AT_FDCWD, native.constData(), R_OK, AT_EACCESS) != 0)
        return {FileStatus::Unreadable, size};
    return {FileStatus::Readable, size};
}

FileStatus QueryAttachable(const QString& path) {
    return QueryFileFacts(path).status;
}

int64_t RegularFileSize(const QString& path) {
    return QueryFileFacts(path).size;
}

int64_t ReadableFileSize(const QString& path) {
    const FileFacts facts = QueryFileFacts(path);
    // An empty readable file gives 0 too, so 0 alone does not mean unreadable.
    return facts.status == FileStatus::Readable ? facts.size : 0;
}

std::optional<FileVersion> VersionOf(const QString& path) {
    const QByteArray native = NativePath(path);
    struct stat info {};
    if (native.isEmpty() || ::stat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    const auto nanoseconds = [](const timespec& time) {
        return static_cast<int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
    };
    return FileVersion{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
                       static_cast<int64_t>(info.st_size), nanoseconds(info.st_mtim),
                       nanoseconds(info.st_ctim)};
}

} // namespace platform
