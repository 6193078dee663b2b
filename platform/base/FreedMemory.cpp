#include "platform/base/FreedMemory.h"

#include <malloc.h>
#include <mutex>

namespace platform {

namespace {

// A tile of pixels or a frame is far larger; the allocator's own bookkeeping far smaller.
constexpr int kLargeBlockBytes = 256 * 1024;

} // namespace

void KeepLargeBlocksOutOfArenas() {
    static std::once_flag once;
    std::call_once(once, [] { ::mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes); });
}

ReturnFreedMemoryAtEnd::~ReturnFreedMemoryAtEnd() {
    // Every arena, not only the main one, and the free pages inside them too.
    ::malloc_trim(0);
}

void GiveBackFreedMemory() {
    static std::mutex givingBack;
    const std::unique_lock lock(givingBack, std::try_to_lock);
    if (lock.owns_lock())
        ::malloc_trim(0);
}

} // namespace platform
