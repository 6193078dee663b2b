// Threads taking shares of a byte budget never hold more than it together, and a share larger
// than the whole budget still runs, alone.
#include "platform/base/ByteBudget.h"
#include "platform/base/ParallelTasks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

TEST(ByteBudget, SharesHeldAtOnceStayWithinTheBudgetAndAnOversizedOneRunsAlone) {
    constexpr int64_t kBudget = 100;
    // Shares of every size, one larger than the whole budget.
    const std::vector<int64_t> shares{60, 30, 30, 150, 10, 90, 40, 40, 20, 70, 5, 100};
    platform::ByteBudget budget(kBudget);
    std::atomic<int64_t> held{0};
    std::atomic<int64_t> mostHeld{0}; // while no oversized share is held
    std::atomic<int> atOnceWithOversized{0};
    const auto result = platform::RunParallelTasks(shares.size(), 6, [&](std::size_t i) {
        const platform::ByteBudget::Share share(budget, shares[i]);
        const int64_t now = held += shares[i];
        if (shares[i] > kBudget) {
            if (now != shares[i])
                ++atOnceWithOversized;
        } else {
            int64_t most = mostHeld.load();
            while (now > most && !mostHeld.compare_exchange_weak(most, now)) {
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        held -= shares[i];
    });
    EXPECT_EQ(result.failedTasks, 0u);
    EXPECT_EQ(held.load(), 0);
    EXPECT_EQ(atOnceWithOversized.load(), 0);
    EXPECT_LE(mostHeld.load(), kBudget);
    EXPECT_GE(mostHeld.load(), 60); // shares did run at once
}
