#include "platform/media/MediaEventQueue.h"

#include "platform/ui/ResourceDialog.h"

#include <chrono>

namespace platform::media {

void MediaEventQueue::Queue(long code, qintptr param1, qintptr param2) {
    std::lock_guard lock(m_mutex);
    m_events.push_back(Event{code, param1, param2});
    m_ready.notify_all();
    // Posting under the lock: SetNotify(null) cannot return while a post to the old target is
    // under way, so no notification reaches a target after it has been cleared.
    if (m_pTarget)
        platform::PostPrivateMessage(m_pTarget, m_nMessage, 0, m_instance);
}

bool MediaEventQueue::Take(long* code, qintptr* param1, qintptr* param2, int timeoutMs) {
    std::unique_lock lock(m_mutex);
    if (m_events.empty() && timeoutMs > 0)
        m_ready.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                         [this] { return !m_events.empty(); });
    if (m_events.empty())
        return false;
    const Event event = m_events.front();
    m_events.pop_front();
    if (code)
        *code = event.code;
    if (param1)
        *param1 = event.param1;
    if (param2)
        *param2 = event.param2;
    return true;
}

void MediaEventQueue::SetNotify(QObject* target, int message, qintptr instance) {
    std::lock_guard lock(m_mutex);
    m_pTarget = target;
    m_nMessage = message;
    m_instance = instance;
}

void MediaEventQueue::Clear() {
    std::lock_guard lock(m_mutex);
    m_events.clear();
}

} // namespace platform::media
