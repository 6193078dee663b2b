// Work split into parts that other threads may take a share of: a caller offers the parts of
// its work, runs every part that no helper has taken and waits only for the parts that helpers
// are running. Helpers are threads with nothing else to do, so a part never waits for a thread
// that is busy elsewhere.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace platform::media::cinepak {

class SharedParts {
public:
    SharedParts() = default;
    SharedParts(const SharedParts&) = delete;
    SharedParts& operator=(const SharedParts&) = delete;

    // Runs part(0) ... part(count - 1), each once, and returns when all have run.
    void Run(int count, const std::function<void(int)>& part);

    // For a helper: waits until a part is offered or Stop is called; runs the part and answers
    // true, or answers false once stopped.
    bool HelpOnce();
    // Wakes every helper waiting; from then on HelpOnce answers false.
    void Stop();

private:
    struct Offer {
        const std::function<void(int)>* part = nullptr;
        int count = 0;
        int next = 0;     // the first part not taken yet
        int finished = 0; // parts run to the end
        std::condition_variable done;
    };

    // Takes the next part of the offer (the lock held); removes the offer once all are taken.
    int TakeLocked(Offer& offer);

    std::mutex m_mutex;
    std::condition_variable m_offered;
    std::deque<Offer*> m_offers; // offers with parts not taken yet, oldest first
    size_t m_nWaitingHelpers = 0;
    bool m_bStopped = false;
};

} // namespace platform::media::cinepak
