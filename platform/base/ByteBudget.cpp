/*
 * Blocks takers on one condition variable until the held total leaves them room.
 */
#include "platform/base/ByteBudget.h"

namespace platform {

void ByteBudget::Take(int64_t bytes) {
    std::unique_lock lock(m_mutex);
    m_freed.wait(lock, [&] { return m_nHeld == 0 || m_nHeld + bytes <= m_nBudget; });
    m_nHeld += bytes;
}

void ByteBudget::Give(int64_t bytes) {
    {
        std::lock_guard lock(m_mutex);
        m_nHeld -= bytes;
    }
    // Shares differ in size, so every waiter rechecks its own.
    m_freed.notify_all();
}

} // namespace platform
