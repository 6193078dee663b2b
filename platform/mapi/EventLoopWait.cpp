/*
 * A poll without waiting settles the call when input is already there. Otherwise a thread with an
 * event dispatcher runs a nested event loop that a notifier or the timer ends, and a thread
 * without one blocks in poll. The index returned comes from poll on both paths; the notifiers only
 * wake the loop.
 */
#include "platform/mapi/EventLoopWait.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <memory>
#include <poll.h>
#include <vector>

namespace platform::mapi {

namespace {

using Clock = std::chrono::steady_clock;

// Rounds up: 0.3 ms left gives 1, since PollUntil takes 0 for a deadline reached. A past deadline
// gives 0, as a negative timeout would make poll block without limit.
int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// One poll over the descriptors; the index of the first ready one, or -1.
int PollOnce(std::initializer_list<int> fds, int timeoutMs) {
    std::vector<pollfd> entries;
    for (const int fd : fds)
        entries.push_back(pollfd{fd, POLLIN, 0}); // poll skips negative descriptors
    int ready;
    // After a signal only a poll with zero timeout is repeated here; a longer one returns -1, so
    // that PollUntil works out the remaining time afresh.
    do {
        ready = ::poll(entries.data(), entries.size(), timeoutMs);
    } while (ready < 0 && errno == EINTR && timeoutMs == 0);
    if (ready <= 0)
        return -1;
    for (size_t k = 0; k < entries.size(); ++k) {
        // A closed write end may show as POLLHUP alone; it counts as ready so that the caller
        // reads the end of the stream.
        if (entries[k].fd >= 0 && (entries[k].revents & (POLLIN | POLLHUP | POLLERR)))
            return static_cast<int>(k);
    }
    return -1;
}

int PollUntil(std::initializer_list<int> fds, Clock::time_point deadline) {
    for (;;) {
        const int left = MillisecondsLeft(deadline);
        const int ready = PollOnce(fds, left);
        if (ready >= 0 || left == 0)
            return ready;
    }
}

} // namespace

int WaitForInput(std::initializer_list<int> fds, Clock::time_point deadline) {
    if (const int ready = PollOnce(fds, 0); ready >= 0)
        return ready;
    if (!QAbstractEventDispatcher::instance())
        return PollUntil(fds, deadline);

    QEventLoop loop;
    std::vector<std::unique_ptr<QSocketNotifier>> notifiers;
    for (const int fd : fds) {
        if (fd < 0)
            continue;
        notifiers.push_back(std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read));
        QObject::connect(notifiers.back().get(), &QSocketNotifier::activated, &loop,
                         &QEventLoop::quit);
    }
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(MillisecondsLeft(deadline));
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return PollOnce(fds, 0);
}

} // namespace platform::mapi
