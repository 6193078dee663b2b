// ostrel-send FILE...: hands the files to the Ostrel module the way a host application does.
#include "ostrel/ostrel.h"
#include "platform/base/ModuleFolder.h"
#include "platform/base/PathText.h"
#include "platform/base/WindowSystem.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QStringList>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

namespace {

constexpr char kModuleName[] = "libOstrel.so.1";

// The module lies beside this program in the build tree, and in the library folder once
// installed.
QString FindModule() {
    static const char anchor = 0;
    const QString programFolder = platform::ModuleFolderOf(&anchor);
    for (const QString& folder :
         {programFolder, programFolder + QStringLiteral("/" OSTREL_MODULE_RELATIVE_DIR)}) {
        const QString candidate = QDir::cleanPath(folder + u'/' + QLatin1String(kModuleName));
        if (platform::PathExists(candidate))
            return candidate;
    }
    return {};
}

int PrintVersion() {
    std::printf("ostrel-send: Ostrel file version %s, product version %s\n", OSTREL_FILE_VERSION,
                OSTREL_PRODUCT_VERSION);
    return 0;
}

constexpr char kUsage[] = "Usage: ostrel-send [--] FILE...\n";
// Its own exit status, listed in the man page: Qt would abort without a window system.
constexpr int kNoDisplayStatus = 3;

int PrintHelp() {
    std::printf("%s"
                "Attaches the files to a new message in your mail program. Photos (JPEG, PNG,\n"
                "TIFF, BMP, HEIC, HEIF, AVIF, WebP) can be shrunk and videos (AVI, MP4, M4V,\n"
                "MOV, 3GP, MKV, WebM) compressed first; your own files are never changed.\n"
                "With only documents, or nothing to choose, the new message opens at once.\n"
                "\n"
                "  --help       show this text and exit\n"
                "  --version    show the module's versions and exit\n"
                "  --           every argument after it is a file, also one starting with '-'\n",
                kUsage);
    return 0;
}

enum class Request { Send, Help, Version, Unknown };

// An argument as one line of text: control characters (a newline in a file name) show as '?'.
std::string OneLine(const char* argument) {
    std::string line(argument);
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return line;
}

// Options come before the files; after "--" everything is a file. A lone "-" is a file name.
Request ParseArguments(int argc, char** argv, QStringList* paths, const char** unknown) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (!optionsEnded && argument[0] == '-' && argument[1] != '\0') {
            if (std::strcmp(argument, "--") == 0) {
                optionsEnded = true;
                continue;
            }
            if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0)
                return Request::Help;
            if (std::strcmp(argument, "--version") == 0)
                return Request::Version;
            *unknown = argument;
            return Request::Unknown;
        }
        // Any file-system name, UTF-8 or not, reaches the module losslessly.
        paths->append(platform::PathFromNative(argument));
    }
    return Request::Send;
}

} // namespace

int main(int argc, char** argv) {
    // The paths exactly as given; Qt sees none of the arguments, so none is taken as its own.
    QStringList paths;
    const char* unknown = nullptr;
    switch (ParseArguments(argc, argv, &paths, &unknown)) {
    case Request::Help:
        return PrintHelp();
    case Request::Version:
        return PrintVersion();
    case Request::Unknown:
        std::fprintf(stderr, "ostrel-send: unknown option '%s' (try 'ostrel-send --help')\n",
                     OneLine(unknown).c_str());
        return 2;
    case Request::Send:
        break;
    }
    if (paths.isEmpty()) {
        std::fprintf(stderr, "%s(try 'ostrel-send --help')\n", kUsage);
        return 2;
    }
    if (!platform::WindowSystemReachable()) {
        std::fprintf(stderr, "ostrel-send: no graphical display is available (DISPLAY or "
                             "WAYLAND_DISPLAY names none that answers)\n");
        return kNoDisplayStatus;
    }

    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("ostrel-send"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("ostrel-send")));
    const QString modulePath = FindModule();
    if (modulePath.isEmpty()) {
        std::fprintf(stderr, "ostrel-send: %s not found beside the program\n", kModuleName);
        return 2;
    }
    void* module = dlopen(platform::NativePath(modulePath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "ostrel-send: %s\n", dlerror());
        return 2;
    }
    auto send = reinterpret_cast<PFN_SendPicByEmail>(dlsym(module, "SendPicByEmail"));
    if (!send) {
        std::fprintf(stderr, "ostrel-send: the module has no SendPicByEmail\n");
        dlclose(module);
        return 2;
    }

    std::vector<const char16_t*> pointers;
    pointers.reserve(static_cast<size_t>(paths.size()));
    for (const QString& path : paths)
        pointers.push_back(reinterpret_cast<const char16_t*>(path.utf16()));
    const OstrelPathList list{pointers.size(), pointers.data()};
    send(&list);

    dlclose(module);
    return 0;
}
