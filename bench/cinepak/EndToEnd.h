// A whole send as a user makes it: ostrel-send with a 10-second 640x480 MJPEG clip, "Compress
// videos" ticked in the options dialog, a recording mail program behind xdg-email.
#pragma once

#include <string>

namespace cinepak_bench {

struct SendResult {
    bool bRan = false;
    double seconds = 0;         // from start to the end of ostrel-send
    long long sourceBytes = 0;  // the clip
    long long mailedBytes = -1; // what the mail program was handed
    std::string note;
};

// Runs the send in dir on the first `cores` CPUs the process may use.
SendResult SendClip(const std::string& dir, int cores);

} // namespace cinepak_bench
