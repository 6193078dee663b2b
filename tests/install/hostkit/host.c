/* A host program as a host developer writes it against the installed files: the header from
 * <ostrel/ostrel.h>, the module loaded from the path OSTREL_MODULE_FILE that pkg-config or the
 * CMake package gave at build time. It sends its arguments (ASCII paths) and reports the answer. */
#include <ostrel/ostrel.h>

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
    printf("module %s\n", OSTREL_MODULE_FILE);
    void* module = dlopen(OSTREL_MODULE_FILE, RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    PFN_SendPicByEmail send;
    *(void**)(&send) = dlsym(module, "SendPicByEmail"); /* the POSIX form of the cast */
    if (!send)
        return 2;
    size_t count = (size_t)(argc - 1);
    char16_t** paths = calloc(count + 1, sizeof *paths);
    for (size_t i = 0; i < count; ++i) {
        size_t length = strlen(argv[i + 1]);
        paths[i] = calloc(length + 1, sizeof(char16_t));
        for (size_t k = 0; k < length; ++k)
            paths[i][k] = (unsigned char)argv[i + 1][k];
    }
    OstrelPathList list = {count, (const char16_t* const*)paths};
    printf("answered %d\n", send(&list));
    dlclose(module);
    for (size_t i = 0; i < count; ++i)
        free(paths[i]);
    free(paths);
    return 0;
}
