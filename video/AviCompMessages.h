// Private messages of the compression worker: the graph's notification to the worker, and
// the worker's report of a finished file to its parent.
#pragma once

inline constexpr int WM_AVICOMP_ABORTED = 0x0FD4;
inline constexpr int WM_AVICOMP_COMPLETE = 0x0FD5;
inline constexpr int WM_AVICOMP_NOTIFY = 0x0FD6;
