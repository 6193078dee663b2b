#pragma once

#include <chrono>
#include <initializer_list>

namespace platform::mapi {

// Waits until one of the descriptors (negative entries are skipped) has input or the deadline
// has passed, and answers the index of the first ready one, or -1. Meanwhile the calling
// thread's event loop keeps running: timers fire, windows repaint, posted events are delivered;
// user input waits until the call has returned. Without an event loop it blocks in poll.
int WaitForInput(std::initializer_list<int> fds, std::chrono::steady_clock::time_point deadline);

} // namespace platform::mapi
