/* A host that knows nothing of Qt: it loads the module, sends the paths it is given and reports
 * what SendPicByEmail answered. */
#include "ostrel/ostrel.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* How many mappings of this process name the resource library's file. */
static int ResourceLibraryMappings(void) {
    FILE* maps = fopen("/proc/self/maps", "r");
    if (!maps)
        return -1;
    char line[4096];
    int count = 0;
    while (fgets(line, sizeof line, maps))
        if (strstr(line, "/OstrelU.rpk"))
            ++count;
    fclose(maps);
    return count;
}

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    PFN_SendPicByEmail send;
    *(void**)(&send) = dlsym(module, "SendPicByEmail"); /* the POSIX form of the cast */
    if (!send)
        return 2;
    /* ASCII arguments widened to UTF-16. */
    int count = argc - 2;
    char16_t** paths = calloc((size_t)(count > 0 ? count : 1), sizeof *paths);
    for (int i = 0; i < count; ++i) {
        size_t length = strlen(argv[i + 2]);
        paths[i] = calloc(length + 1, sizeof(char16_t));
        for (size_t k = 0; k < length; ++k)
            paths[i][k] = (unsigned char)argv[i + 2][k];
    }
    OstrelPathList list = {(size_t)count, (const char16_t* const*)paths};
    int answer = send(&list);
    int again = send(NULL);
    printf("answered %d %d\n", answer, again);
    const int loaded = ResourceLibraryMappings();
    dlclose(module);
    /* Still loaded would mean the module never let go of it. */
    void* still = dlopen(argv[1], RTLD_NOW | RTLD_NOLOAD);
    printf("resource library mapped while loaded %d, after unloading %d; module %s\n", loaded,
           ResourceLibraryMappings(), still ? "still loaded" : "unloaded");
    if (still)
        dlclose(still);
    for (int i = 0; i < count; ++i)
        free(paths[i]);
    free(paths);
    return 0;
}
