#pragma once

// What the hand-off runner writes to its report descriptor once the program it ran has ended.
// Host and runner are built together, so the layout is shared as it is.
struct HandOffReport {
    int started = 0;    // 1 when the program was started and waited for
    int waitStatus = 0; // its wait status
};

// The descriptor the runner finds its report pipe on.
inline constexpr int kHandOffReportFd = 3;
