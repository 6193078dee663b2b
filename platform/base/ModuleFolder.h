#pragma once

#include <QString>

namespace platform {

// The folder of the shared object (or program) that holds the given address, without a trailing
// '/'; empty when it cannot be found.
QString ModuleFolderOf(const void* addressInModule);

} // namespace platform
