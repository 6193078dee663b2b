// What makes libOstrel.so a module: the one application object, started when the module is
// loaded into the host and stopped when it is unloaded, and the version texts.
#include "entry/AttachApp.h"

namespace {

// ELF has no version resource; these texts are what `strings libOstrel.so` shows.
[[gnu::used]] const char kVersionInfo[] = "FileDescription: Ostrel\n"
                                          "InternalName: Ostrel\n"
                                          "OriginalFilename: libOstrel.so\n"
                                          "FileVersion: " OSTREL_FILE_VERSION "\n"
                                          "ProductVersion: " OSTREL_PRODUCT_VERSION "\n";

CAttachApp theApp;

// Runs InitInstance on load and ExitInstance on unload, after and before theApp's own life.
struct ModuleLifetime {
    ModuleLifetime() { theApp.InitInstance(); }
    ~ModuleLifetime() { theApp.ExitInstance(); }
} moduleLifetime;

} // namespace
