#include "platform/base/HeapLargeBlocks.h"

#include <malloc.h>

namespace platform {

void GiveLargeBlocksBackOnFree() {
    // Setting the size fixes it: the library no longer raises it by itself.
    ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(kOwnMappingBytes));
}

} // namespace platform
