/* A host that knows nothing of Qt: it loads the module, sends the paths it is given and reports
 * what SendPicByEmail answered.
 * Usage: PlainHost [--leave=dlclose|return|exit] MODULE [PATH...]
 * --leave says how the host ends: unloading the module first (the default), returning from main
 * with the module still loaded, or calling exit() with the module still loaded. */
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

enum Leave { kUnload, kReturn, kExit };

int main(int argc, char** argv) {
    enum Leave leave = kUnload;
    if (argc > 1 && strncmp(argv[1], "--leave=", 8) == 0) {
        const char* how = argv[1] + 8;
        if (strcmp(how, "return") == 0)
            leave = kReturn;
        else if (strcmp(how, "exit") == 0)
            leave = kExit;
        else if (strcmp(how, "dlclose") != 0)
            return 2;
        ++argv;
        --argc;
    }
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
    for (int i = 0; i < count; ++i)
        free(paths[i]);
    free(paths);
    fflush(stdout);
    if (leave == kExit)
        exit(0);
    if (leave == kReturn)
        return 0;
    const int loaded = ResourceLibraryMappings();
    dlclose(module);
    /* Still loaded would mean the module never let go of it. */
    void* still = dlopen(argv[1], RTLD_NOW | RTLD_NOLOAD);
    printf("resource library mapped while loaded %d, after unloading %d; module %s\n", loaded,
           ResourceLibraryMappings(), still ? "still loaded" : "unloaded");
    if (still)
        dlclose(still);
    return 0;
}
