#pragma once

#include <QEvent>
#include <atomic>

class QObject;

namespace platform {

// A private message posted to a dialog or a window: the event type is the message number.
class PrivateMessageEvent : public QEvent {
public:
    PrivateMessageEvent(int message, quintptr wParam, qintptr lParam)
        : QEvent(static_cast<QEvent::Type>(message)), m_nMessage(message), m_wParam(wParam),
          m_lParam(lParam) {
        m_bPublished.store(true, std::memory_order_release);
    }
    int Message() const { return Published().m_nMessage; }
    quintptr WParam() const { return Published().m_wParam; }
    qintptr LParam() const { return Published().m_lParam; }

private:
    // Events are made on streaming threads and read on the GUI thread. Qt's queue orders the
    // two, but through locks the thread sanitizer cannot see; this pair makes the order visible.
    const PrivateMessageEvent& Published() const {
        (void)m_bPublished.load(std::memory_order_acquire);
        return *this;
    }

    int m_nMessage;
    quintptr m_wParam;
    qintptr m_lParam;
    std::atomic<bool> m_bPublished{false};
};

// Posts a private message to target; it is handled in target's thread after the current handler
// returns. Dropped when target is gone by then.
void PostPrivateMessage(QObject* target, int message, quintptr wParam = 0, qintptr lParam = 0);

} // namespace platform
