// The event queue of a graph: filled on the graph's thread, read on the caller's, with a
// posted notification for each event.
#pragma once

#include <QtGlobal>
#include <deque>
#include <mutex>

class QObject;

namespace platform::media {

class MediaEventQueue {
public:
    void Queue(long code, qintptr param1 = 0, qintptr param2 = 0);
    bool Take(long* code, qintptr* param1, qintptr* param2, int timeoutMs);
    void SetNotify(QObject* target, int message, qintptr instance);
    void Clear();

private:
    struct Event {
        long code;
        qintptr param1;
        qintptr param2;
    };
    std::mutex m_mutex; // the list
    std::deque<Event> m_events;
    std::mutex m_notifyMutex; // the target
    QObject* m_pTarget = nullptr;
    int m_nMessage = 0;
    qintptr m_instance = 0;
};

} // namespace platform::media
