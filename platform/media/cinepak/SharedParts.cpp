/*
 * A caller of Run publishes its parts as an offer on its own stack and works through them
 * alongside threads inside HelpOnce. One mutex guards the offer list and the offers' counters,
 * while the parts themselves run unlocked. Run returns once every part is counted as finished.
 */
#include "platform/media/cinepak/SharedParts.h"

#include <algorithm>

namespace platform::media::cinepak {

int SharedParts::TakeLocked(Offer& offer) {
    const int taken = offer.next++;
    if (offer.next == offer.count)
        m_offers.erase(std::find(m_offers.begin(), m_offers.end(), &offer));
    return taken;
}

void SharedParts::Run(int count, const std::function<void(int)>& part) {
    if (count <= 0)
        return;
    Offer offer;
    offer.part = &part;
    offer.count = count;
    offer.next = 1; // the caller's own first part
    size_t wake = 0;
    {
        std::lock_guard lock(m_mutex);
        // With no helper idle, nothing is queued and the caller runs all parts itself.
        if (count > 1 && m_nWaitingHelpers > 0 && !m_bStopped) {
            m_offers.push_back(&offer);
            // With 4 parts and 5 idle helpers, 3 are woken, as the caller runs part 0.
            wake = std::min(m_nWaitingHelpers, size_t(count - 1));
        }
    }
    for (size_t i = 0; i < wake; ++i)
        m_offered.notify_one();

    part(0);
    if (wake == 0) {
        for (int i = 1; i < count; ++i)
            part(i);
        return;
    }
    int ran = 1;
    std::unique_lock lock(m_mutex);
    while (offer.next < count) {
        const int i = TakeLocked(offer);
        lock.unlock();
        part(i);
        ++ran;
        lock.lock();
    }
    // The offer lives on this stack: it may go only once the helpers' parts are done.
    offer.finished += ran;
    offer.done.wait(lock, [&] { return offer.finished == offer.count; });
}

bool SharedParts::HelpOnce() {
    std::unique_lock lock(m_mutex);
    ++m_nWaitingHelpers;
    m_offered.wait(lock, [this] { return m_bStopped || !m_offers.empty(); });
    --m_nWaitingHelpers;
    // Stopping wins over queued offers; their callers run the untaken parts.
    if (m_bStopped)
        return false;
    Offer& offer = *m_offers.front();
    const int i = TakeLocked(offer);
    lock.unlock();
    (*offer.part)(i);
    lock.lock();
    // Notified under the lock, so the caller cannot wake and destroy the offer during the call.
    if (++offer.finished == offer.count)
        offer.done.notify_one();
    return true;
}

void SharedParts::Stop() {
    {
        std::lock_guard lock(m_mutex);
        m_bStopped = true;
    }
    m_offered.notify_all();
}

} // namespace platform::media::cinepak
