// A budget of bytes shared by threads: each takes what its work will hold before it starts and
// gives it back when done; a thread whose share does not fit waits until it does. A share larger
// than the whole budget is let through when nothing else is held, so every piece of work runs.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform {

class ByteBudget {
public:
    explicit ByteBudget(int64_t bytes) : m_nBudget(bytes) {}

    void Take(int64_t bytes);
    void Give(int64_t bytes);

    // Takes a share for its lifetime.
    class Share {
    public:
        Share(ByteBudget& budget, int64_t bytes) : m_budget(budget), m_nBytes(bytes) {
            m_budget.Take(m_nBytes);
        }
        ~Share() { m_budget.Give(m_nBytes); }
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;

    private:
        ByteBudget& m_budget;
        int64_t m_nBytes;
    };

private:
    const int64_t m_nBudget;
    int64_t m_nHeld = 0;
    std::mutex m_mutex;
    std::condition_variable m_freed;
};

} // namespace platform
