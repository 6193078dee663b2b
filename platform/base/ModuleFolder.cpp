#include "platform/base/ModuleFolder.h"

#include "platform/base/PathText.h"

#include <QFileInfo>
#include <dlfcn.h>

namespace platform {

QString ModuleFolderOf(const void* addressInModule) {
    Dl_info info{};
    if (dladdr(addressInModule, &info) == 0 || !info.dli_fname || !*info.dli_fname)
        return {};
    // The main program is named as it was started, maybe relative to a folder that is no longer
    // current; the kernel knows where it lies.
    if (info.dli_fname[0] != '/')
        return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath())
            .absolutePath();
    return QFileInfo(PathFromNative(info.dli_fname)).absolutePath();
}

} // namespace platform
