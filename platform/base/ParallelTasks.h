#pragma once

#include <cstddef>
#include <functional>

namespace platform {

struct ParallelTasksResult {
    int threads = 0;             // threads of its own that ran tasks; 0: the calling thread did
    std::size_t failedTasks = 0; // tasks that ended by throwing
};

// Runs task(0) to task(count - 1) on up to `workers` threads of its own and returns when every
// task has ended. Meanwhile the calling thread goes on handling its application's events, all
// but user input: windows repaint, timers run, an override cursor stays shown, and no click or
// key reaches a window before the work is done. With one worker (or one task) the tasks run on
// the calling thread, one after another, in order; so they do when the system starts none of
// the threads, and with fewer threads than asked when it refuses some. A task runs on any of
// the threads and must touch nothing another task touches; one that throws counts as ended, and
// as failed in the result.
//
// This pool runs a fixed set of independent tasks and waits with the events going; the video
// encoder's pipeline (SegmentPipeline) streams frames through long-lived workers with an
// encoder state each and a bound on what waits. The two share how their threads start.
ParallelTasksResult RunParallelTasks(std::size_t count, int workers,
                                     const std::function<void(std::size_t)>& task);

} // namespace platform
