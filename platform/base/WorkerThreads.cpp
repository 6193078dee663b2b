/*
 * Counts usable CPUs and runs a pool of threads, joined at the latest on destruction.
 */
#include "platform/base/WorkerThreads.h"

#include <sched.h>

#include <algorithm>
#include <system_error>

namespace platform {

int UsableCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    const int cpus = sched_getaffinity(0, sizeof set, &set) == 0
                         ? CPU_COUNT(&set)
                         : static_cast<int>(std::thread::hardware_concurrency());
    // hardware_concurrency may answer 0 when it cannot tell.
    return std::max(cpus, 1);
}

WorkerThreads::~WorkerThreads() {
    JoinAll();
}

int WorkerThreads::Start(int count, const std::function<void()>& body) {
    // A negative count becomes 0; cast directly to size_t it would reserve a huge size.
    m_threads.reserve(m_threads.size() + static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        try {
            m_threads.emplace_back(body);
        } catch (const std::system_error&) {
            break; // refused: the others carry the work
        }
    }
    return Started();
}

void WorkerThreads::JoinAll() {
    for (std::thread& thread : m_threads)
        if (thread.joinable())
            thread.join();
    // Started() is 0 again, so a later call joins nothing.
    m_threads.clear();
}

} // namespace platform
