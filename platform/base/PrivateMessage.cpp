/*
 * Queues a number and two parameters as a heap event, which Qt then owns.
 */
#include "platform/base/PrivateMessage.h"

#include <QCoreApplication>

namespace platform {

void PostPrivateMessage(QObject* target, int message, quintptr wParam, qintptr lParam) {
    if (target)
        QCoreApplication::postEvent(target, new PrivateMessageEvent(message, wParam, lParam));
}

} // namespace platform
