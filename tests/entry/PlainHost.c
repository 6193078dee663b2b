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

/* The length of the well-formed UTF-8 sequence at s and its code point; 0 when there is none. */
static int DecodeUtf8(const unsigned char* s, unsigned long* c) {
    int length;
    unsigned char low = 0x80, high = 0xBF;
    if (s[0] < 0x80) {
        *c = s[0];
        return 1;
    } else if (s[0] >= 0xC2 && s[0] <= 0xDF) {
        length = 2;
        *c = s[0] & 0x1F;
    } else if (s[0] >= 0xE0 && s[0] <= 0xEF) {
        length = 3;
        *c = s[0] & 0x0F;
        low = s[0] == 0xE0 ? 0xA0 : 0x80;
        high = s[0] == 0xED ? 0x9F : 0xBF;
    } else if (s[0] >= 0xF0 && s[0] <= 0xF4) {
        length = 4;
        *c = s[0] & 0x07;
        low = s[0] == 0xF0 ? 0x90 : 0x80;
        high = s[0] == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    for (int k = 1; k < length; ++k) {
        if (s[k] < (k == 1 ? low : 0x80) || s[k] > (k == 1 ? high : 0xBF))
            return 0; /* the terminating zero stops here too */
        *c = (*c << 6) | (s[k] & 0x3F);
    }
    return length;
}

static char16_t* PathText(const unsigned char* bytes) {
    char16_t* text = calloc(2 * strlen((const char*)bytes) + 1, sizeof *text);
    size_t n = 0;
    while (*bytes) {
        unsigned long c;
        const int length = DecodeUtf8(bytes, &c);
        if (length == 0) {
            text[n++] = (char16_t)(0xDC00 + *bytes++);
        } else if (c >= 0x10000) {
            text[n++] = (char16_t)(0xD800 + ((c - 0x10000) >> 10));
            text[n++] = (char16_t)(0xDC00 + ((c - 0x10000) & 0x3FF));
            bytes += length;
        } else {
            text[n++] = (char16_t)c;
            bytes += length;
        }
    }
    return text;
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
    /* The arguments' bytes as the module's path form: UTF-8, each byte that does not decode as
     * the lone surrogate U+DC00 + byte. */
    int count = argc - 2;
    char16_t** paths = calloc((size_t)(count > 0 ? count : 1), sizeof *paths);
    for (int i = 0; i < count; ++i)
        paths[i] = PathText((const unsigned char*)argv[i + 2]);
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
