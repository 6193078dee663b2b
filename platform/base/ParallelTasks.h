#pragma once

#include <cstddef>
#include <functional>

namespace platform {

// Runs task(0) to task(count - 1) on up to `workers` threads of its own and returns when every
// task has ended. Meanwhile the calling thread goes on handling its application's events, all
// but user input: windows repaint, timers run, an override cursor stays shown, and no click or
// key reaches a window before the work is done. With one worker (or one task) the tasks run on
// the calling thread, one after another, in order. A task runs on any of the threads and must
// touch nothing another task touches; one that throws counts as ended.
void RunParallelTasks(std::size_t count, int workers, const std::function<void(std::size_t)>& task);

} // namespace platform
