#include "platform/media/MediaEventQueue.h"

#include "platform/base/PrivateMessage.h"

#include <chrono>
#include <thread>

namespace platform::media {

void MediaEventQueue::Queue(long code, qintptr param1, qintptr param2) {
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back(Event{code, param1, param2});
    }
    // Posting under the notify lock: SetNotify(null) cannot return while a post to the old
    // target is under way, so no notification reaches a target after it has been cleared.
    std::lock_guard notify(m_notifyMutex);
    if (m_pTarget)
        platform::PostPrivateMessage(m_pTarget, m_nMessage, 0, m_instance);
}

bool MediaEventQueue::Take(long* code, qintptr* param1, qintptr* param2, int timeoutMs) {
    // Callers are told of events by the posted notification and take them without waiting;
    // the rare wait polls, which keeps the queue a plain mutex and a list.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock lock(m_mutex);
    while (m_events.empty() && std::chrono::steady_clock::now() < deadline) {
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        lock.lock();
    }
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
    std::lock_guard lock(m_notifyMutex);
    m_pTarget = target;
    m_nMessage = message;
    m_instance = instance;
}

void MediaEventQueue::Clear() {
    std::lock_guard lock(m_mutex);
    m_events.clear();
}

} // namespace platform::media
