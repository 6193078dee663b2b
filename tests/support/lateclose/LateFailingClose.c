// Preloaded into ostrel-send by tests: a file system that loses what was written to a file and
// says so only when the file is closed, as network and some removable file systems do. A file
// opened for writing below OSTREL_FAIL_CLOSE_UNDER that holds some bytes is cut to a quarter of
// them when it is closed, and the close fails with EIO, or with ENOSPC when
// OSTREL_FAIL_CLOSE_ERROR is "ENOSPC" (a server that finds itself full). Every other close is the
// system's.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int LosesItsWrites(int fd) {
    const char* under = getenv("OSTREL_FAIL_CLOSE_UNDER");
    if (!under || under[0] != '/' || under[1] == '\0')
        return 0; // an absolute folder, never the whole file system
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY)
        return 0;
    char link[64];
    char path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0)
        return 0;
    path[length] = '\0';
    struct stat info;
    return strncmp(path, under, strlen(under)) == 0 && fstat(fd, &info) == 0 &&
           S_ISREG(info.st_mode) && info.st_size > 0;
}

int close(int fd) {
    static int (*systemClose)(int);
    if (!systemClose) {
        // POSIX lets a symbol's address be read as a function's, which ISO C does not.
        void* symbol = dlsym(RTLD_NEXT, "close");
        memcpy(&systemClose, &symbol, sizeof symbol);
    }
    if (LosesItsWrites(fd)) {
        struct stat info;
        if (fstat(fd, &info) == 0 && ftruncate(fd, info.st_size / 4) != 0) {
            // Cut or not, the close reports the loss.
        }
        systemClose(fd);
        const char* error = getenv("OSTREL_FAIL_CLOSE_ERROR");
        errno = error && strcmp(error, "ENOSPC") == 0 ? ENOSPC : EIO;
        return -1;
    }
    return systemClose(fd);
}
