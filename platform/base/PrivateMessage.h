#pragma once

#include <QEvent>

class QObject;

namespace platform {

// A private message posted to a dialog or a window: the event type is the message number.
class PrivateMessageEvent : public QEvent {
public:
    PrivateMessageEvent(int message, quintptr wParam, qintptr lParam)
        : QEvent(static_cast<QEvent::Type>(message)), m_nMessage(message), m_wParam(wParam),
          m_lParam(lParam) {}
    int Message() const { return m_nMessage; }
    quintptr WParam() const { return m_wParam; }
    qintptr LParam() const { return m_lParam; }

private:
    int m_nMessage;
    quintptr m_wParam;
    qintptr m_lParam;
};

// Posts a private message to target; it is handled in target's thread after the current handler
// returns. Dropped when target is gone by then.
void PostPrivateMessage(QObject* target, int message, quintptr wParam = 0, qintptr lParam = 0);

} // namespace platform
