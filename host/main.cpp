// ostrel-send FILE...: hands the files to the Ostrel module the way a host application does.
#include "ostrel/ostrel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <vector>

namespace {

constexpr char kModuleName[] = "libOstrel.so.1";

// The module lies beside this program in the build tree, and in the library folder once
// installed.
QString FindModule() {
    const QString programFolder = QCoreApplication::applicationDirPath();
    for (const QString& folder :
         {programFolder,
          QDir(programFolder).filePath(QStringLiteral(OSTREL_MODULE_RELATIVE_DIR))}) {
        const QString candidate = QDir(folder).filePath(QLatin1String(kModuleName));
        if (QFileInfo::exists(candidate))
            return QDir::cleanPath(candidate);
    }
    return {};
}

int PrintVersion() {
    std::printf("ostrel-send: Ostrel file version %s, product version %s\n", OSTREL_FILE_VERSION,
                OSTREL_PRODUCT_VERSION);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
        return PrintVersion();
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::printf("Usage: ostrel-send FILE...\nSends the files by e-mail through Ostrel.\n");
        return 0;
    }

    // The paths exactly as given, before Qt sees the arguments (it takes some of its own).
    QStringList paths;
    for (int i = 1; i < argc; ++i)
        paths.append(QFile::decodeName(argv[i]));

    QApplication application(argc, argv);
    const QString modulePath = FindModule();
    if (modulePath.isEmpty()) {
        std::fprintf(stderr, "ostrel-send: %s not found beside the program\n", kModuleName);
        return 2;
    }
    void* module = dlopen(QFile::encodeName(modulePath).constData(), RTLD_NOW | RTLD_LOCAL);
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
