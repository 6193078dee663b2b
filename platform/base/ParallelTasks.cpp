#include "platform/base/ParallelTasks.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace platform {

namespace {

void RunGuarded(const std::function<void(std::size_t)>& task, std::size_t index) {
    try {
        task(index);
    } catch (...) {
        // The task's own result stays unset: its caller treats it as failed.
    }
}

// Whether the calling thread has an application whose events it handles.
bool OnApplicationThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    return application && application->thread() == QThread::currentThread();
}

} // namespace

void RunParallelTasks(std::size_t count, int workers,
                      const std::function<void(std::size_t)>& task) {
    const std::size_t threads = std::min<std::size_t>(count, std::max(workers, 1));
    if (threads <= 1) {
        for (std::size_t i = 0; i < count; ++i)
            RunGuarded(task, i);
        return;
    }

    // Wakes the waiting thread when the last worker is done; lives on the calling thread.
    QObject waker;
    const bool handleEvents = OnApplicationThread();
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> running{threads};
    std::atomic<bool> done{false};
    std::vector<std::thread> pool;
    pool.reserve(threads);
    for (std::size_t t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            for (std::size_t i = next++; i < count; i = next++)
                RunGuarded(task, i);
            if (--running == 0) {
                // Done first, then the wake-up: the waiting thread never sleeps past the end.
                done.store(true);
                if (handleEvents)
                    QCoreApplication::postEvent(&waker, new QEvent(QEvent::User));
            }
        });
    }
    if (handleEvents) {
        constexpr auto kNoInput = QEventLoop::ExcludeUserInputEvents;
        QCoreApplication::processEvents(kNoInput);
        while (!done.load())
            QCoreApplication::processEvents(kNoInput | QEventLoop::WaitForMoreEvents);
    }
    for (std::thread& thread : pool)
        thread.join();
    // The wake-up, should it still be queued, goes with the waker.
}

} // namespace platform
