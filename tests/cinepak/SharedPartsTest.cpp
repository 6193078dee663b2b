#include "platform/media/cinepak/SharedParts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using platform::media::cinepak::SharedParts;

// Parts that helpers take run slower than the caller's own, so a Run that returned before its
// helpers' parts were done would be seen with parts unfinished.
TEST(SharedParts, EveryPartRunsOnceAndRunWaitsForTheHelpersParts) {
    SharedParts parts;
    std::vector<std::thread> helpers;
    for (int i = 0; i < 3; ++i)
        helpers.emplace_back([&parts] {
            while (parts.HelpOnce()) {
            }
        });
    const std::thread::id caller = std::this_thread::get_id();
    int helped = 0;
    // Helpers may not be waiting yet in the first rounds, which the caller then runs alone.
    for (int round = 0; round < 50 || (helped == 0 && round < 5000); ++round) {
        std::vector<std::atomic<int>> runs(5);
        std::vector<std::atomic<bool>> elsewhere(5);
        parts.Run(5, [&](int i) {
            if (std::this_thread::get_id() != caller) {
                elsewhere[size_t(i)] = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            } else if (i == 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            ++runs[size_t(i)];
        });
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(runs[size_t(i)].load(), 1) << "round " << round << ", part " << i;
            helped += elsewhere[size_t(i)].load();
        }
    }
    parts.Stop();
    for (std::thread& helper : helpers)
        helper.join();
    EXPECT_GT(helped, 0) << "no helper ever took a part";
}

TEST(SharedParts, WithoutHelpersTheCallerRunsThePartsInOrder) {
    SharedParts parts;
    std::vector<int> order;
    parts.Run(4, [&](int i) { order.push_back(i); });
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    parts.Stop();
    EXPECT_FALSE(parts.HelpOnce());
}

} // namespace
