// Threads started for a pool of workers, joined when the pool goes. The system may refuse a
// thread (a limit on the user's processes, no memory for a stack): the pool then works with the
// threads that did start, since a refusal must never end the host application.
#pragma once

#include <functional>
#include <thread>
#include <vector>

namespace platform {

// The CPUs this process may run on: a host started under taskset or in a container with a CPU
// set has fewer than the machine.
int UsableCpus();

class WorkerThreads {
public:
    WorkerThreads() = default;
    // Joins every thread started.
    ~WorkerThreads();
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // Starts up to `count` threads, each running body; stops at the first one the system
    // refuses. Answers how many run now in all.
    int Start(int count, const std::function<void()>& body);
    int Started() const { return static_cast<int>(m_threads.size()); }
    void JoinAll();

private:
    std::vector<std::thread> m_threads;
};

} // namespace platform
