#include "platform/base/ModuleFolder.h"

#include "platform/base/PathText.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>

namespace platform {

QString ModuleFolderOf(const void* addressInModule) {
    Dl_info info{};
    if (dladdr(addressInModule, &info) == 0 || !info.dli_fname || !*info.dli_fname)
        return {};
    // The main program is named as it was started, maybe relative to a folder that is no longer
    // current; the kernel knows where it lies. Bytes throughout: the folder's name need not be
    // UTF-8.
    QByteArray file(info.dli_fname);
    if (file[0] != '/') {
        char resolved[PATH_MAX];
        if (!::realpath("/proc/self/exe", resolved))
            return {};
        file = resolved;
    }
    const QString folder = FolderWithSlashOf(PathFromNative(file));
    return folder.size() > 1 ? folder.chopped(1) : folder;
}

} // namespace platform
