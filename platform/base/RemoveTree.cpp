#include "platform/base/RemoveTree.h"

#include <QByteArray>
#include <QList>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Folders below this depth are moved up to the top folder and removed from there, so the open
// descriptors stay bounded whatever the depth.
constexpr int kMaxOpenDepth = 16;

// A folder of ours opened for listing and removal; one we locked ourselves out of is opened up.
int OpenForRemoval(int parentFd, const char* name) {
    int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) {
        struct stat info {};
        if (::fstatat(parentFd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            info.st_uid == ::geteuid() && ::fchmodat(parentFd, name, 0700, 0) == 0)
            fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd >= 0) {
        // Entries can only be unlinked from a folder we may write and search.
        struct stat info {};
        if (::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() && (info.st_mode & 0700) != 0700)
            ::fchmod(fd, 0700);
    }
    return fd;
}

// Moves the folder name of parentFd up into topFd under a fresh name; answers that name.
QByteArray MoveUp(int parentFd, const char* name, int topFd) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QByteArray moved =
            ".removing-" + QByteArray::number(::getpid()) + '-' + QByteArray::number(attempt);
        if (::renameat2(parentFd, name, topFd, moved.constData(), RENAME_NOREPLACE) == 0)
            return moved;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

void RemoveLevel(int topFd, int parentFd, const char* name, int depth, QList<QByteArray>& pending) {
    struct stat info {};
    if (::fstatat(parentFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (!S_ISDIR(info.st_mode)) {
        ::unlinkat(parentFd, name, 0);
        return;
    }
    if (depth >= kMaxOpenDepth) {
        const QByteArray moved = MoveUp(parentFd, name, topFd);
        if (!moved.isEmpty())
            pending.append(moved);
        return;
    }
    const int fd = OpenForRemoval(parentFd, name);
    if (fd < 0)
        return;
    QList<QByteArray> children;
    if (DIR* dir = ::fdopendir(::dup(fd))) {
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray child = entry->d_name;
            if (child != "." && child != "..")
                children.append(child);
        }
        ::closedir(dir);
    }
    for (const QByteArray& child : std::as_const(children))
        RemoveLevel(topFd, fd, child.constData(), depth + 1, pending);
    ::close(fd);
    ::unlinkat(parentFd, name, AT_REMOVEDIR);
}

} // namespace

void RemoveTree(int parentFd, const char* name) {
    QList<QByteArray> pending{QByteArray(name)};
    // Each pass removes what it can reach and moves deeper folders up for a later pass; a bound
    // keeps a folder that cannot be removed from holding the caller forever.
    for (int pass = 0; !pending.isEmpty() && pass < 100000; ++pass) {
        const QByteArray next = pending.takeLast();
        RemoveLevel(parentFd, parentFd, next.constData(), 0, pending);
    }
}

} // namespace platform
