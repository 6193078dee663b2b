#include "platform/base/ModuleFolder.h"

#include "platform/base/PathText.h"

#include <QFileInfo>
#include <dlfcn.h>

namespace platform {

QString ModuleFolderOf(const void* addressInModule) {
    Dl_info info{};
    if (dladdr(addressInModule, &info) == 0 || !info.dli_fname || !*info.dli_fname)
        return {};
    return QFileInfo(PathFromNative(info.dli_fname)).absolutePath();
}

} // namespace platform
