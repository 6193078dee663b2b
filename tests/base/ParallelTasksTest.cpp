// Every task runs once and a task that throws is counted as failed, however many of the pool's
// threads the system agrees to start: none, some or all.
#include "platform/base/ParallelTasks.h"
#include "tests/support/refusal/ThreadRefusal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::ParallelTasksResult;
using platform::RunParallelTasks;

struct TasksRun {
    ParallelTasksResult result;
    std::vector<int> timesRun;         // per task
    std::set<std::thread::id> threads; // that ran tasks
};

// 40 tasks on 6 workers; tasks 5 and 17 throw.
TasksRun RunTasks() {
    TasksRun run;
    run.timesRun.assign(40, 0);
    std::mutex mutex;
    run.result = RunParallelTasks(run.timesRun.size(), 6, [&](std::size_t i) {
        {
            std::lock_guard lock(mutex);
            ++run.timesRun[i];
            run.threads.insert(std::this_thread::get_id());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2)); // the others get a share
        if (i == 5 || i == 17)
            throw std::runtime_error("task failed");
    });
    return run;
}

} // namespace

TEST(ParallelTasks, EveryTaskRunsOnceWhateverThreadsTheSystemRefuses) {
    struct Case {
        int allowed; // thread creations the system grants; -1: all
        int threads; // the pool's own threads that then run tasks
    };
    for (const Case& c : {Case{-1, 6}, Case{3, 3}, Case{1, 1}, Case{0, 0}}) {
        SCOPED_TRACE("threads allowed: " + std::to_string(c.allowed));
        TasksRun run;
        int refused = 0;
        if (c.allowed < 0) {
            run = RunTasks();
        } else {
            testing_support::RefuseThreads refusal(c.allowed);
            run = RunTasks();
            refused = refusal.Refused();
        }
        EXPECT_EQ(run.result.threads, c.threads);
        EXPECT_EQ(refused, c.allowed < 0 ? 0 : 1); // the pool stops asking at the first refusal
        EXPECT_EQ(run.result.failedTasks, 2u);
        EXPECT_EQ(run.timesRun, std::vector<int>(40, 1));
        if (c.threads == 0) {
            EXPECT_EQ(run.threads, std::set<std::thread::id>{std::this_thread::get_id()});
        } else {
            EXPECT_EQ(run.threads.count(std::this_thread::get_id()), 0u);
            EXPECT_LE(run.threads.size(), std::size_t(c.threads));
        }
    }
}

TEST(ParallelTasks, OneWorkerRunsTheTasksInOrderOnTheCallingThreadAndCountsFailures) {
    std::vector<std::size_t> order;
    const ParallelTasksResult result = RunParallelTasks(5, 1, [&](std::size_t i) {
        order.push_back(i);
        if (i % 2 == 0)
            throw 1;
    });
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(result.failedTasks, 3u);
    EXPECT_EQ(result.threads, 0);
}
