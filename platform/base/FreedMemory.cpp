#include "platform/base/FreedMemory.h"

#include <malloc.h>

namespace platform {

ReturnFreedMemoryAtEnd::~ReturnFreedMemoryAtEnd() {
    // Every arena, not only the main one, and the free pages inside them too.
    ::malloc_trim(0);
}

} // namespace platform
