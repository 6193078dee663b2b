#include "platform/base/ParallelTasks.h"

#include "platform/base/WorkerThreads.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <algorithm>
#include <atomic>

namespace platform {

namespace {

// Whether the task ended without throwing.
bool RunGuarded(const std::function<void(std::size_t)>& task, std::size_t index) {
    try {
        task(index);
        return true;
    } catch (...) {
        return false;
    }
}

// Whether the calling thread has an application whose events it handles.
bool OnApplicationThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    return application && application->thread() == QThread::currentThread();
}

ParallelTasksResult RunInOrder(std::size_t count, const std::function<void(std::size_t)>& task) {
    ParallelTasksResult result;
    for (std::size_t i = 0; i < count; ++i)
        result.failedTasks += RunGuarded(task, i) ? 0 : 1;
    return result;
}

} // namespace

ParallelTasksResult RunParallelTasks(std::size_t count, int workers,
                                     const std::function<void(std::size_t)>& task) {
    const int threads = static_cast<int>(std::min<std::size_t>(count, std::max(workers, 1)));
    if (threads <= 1)
        return RunInOrder(count, task);

    // Wakes the waiting thread when the last worker is done; lives on the calling thread.
    QObject waker;
    const bool handleEvents = OnApplicationThread();
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> failed{0};
    std::atomic<int> running{threads};
    std::atomic<bool> done{false};
    // Done first, then the wake-up: the waiting thread never sleeps past the end.
    const auto leave = [&](int leaving) {
        if (running.fetch_sub(leaving) == leaving) {
            done.store(true);
            if (handleEvents)
                QCoreApplication::postEvent(&waker, new QEvent(QEvent::User));
        }
    };
    WorkerThreads pool;
    const int started = pool.Start(threads, [&] {
        for (std::size_t i = next++; i < count; i = next++)
            if (!RunGuarded(task, i))
                ++failed;
        leave(1);
    });
    if (started == 0)
        return RunInOrder(count, task);
    if (started < threads)
        leave(threads - started); // the threads refused count as done; the others take all
    if (handleEvents) {
        constexpr auto kNoInput = QEventLoop::ExcludeUserInputEvents;
        QCoreApplication::processEvents(kNoInput);
        while (!done.load())
            QCoreApplication::processEvents(kNoInput | QEventLoop::WaitForMoreEvents);
    }
    pool.JoinAll();
    // The wake-up, should it still be queued, goes with the waker.
    return {started, failed.load()};
}

} // namespace platform
