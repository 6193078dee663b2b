// Child processes measured alike (wall time, CPU time, peak memory), and the engine's side: one
// file through the compression worker as the progress dialog drives it.
#pragma once

#include <string>
#include <vector>

namespace transcode_bench {

struct Measure {
    int status = -1;
    double seconds = 0;
    double cpuSeconds = 0;
    double peakMiB = 0;
};

// The better of two measures of the same run: least wall and CPU time, most memory.
Measure Best(const Measure& a, const Measure& b);

// Runs a program to its end; wall time and the child's peak resident size.
Measure RunChild(const std::vector<std::string>& argv);

// In a child started as `program --engine SOURCE TARGET`: the transcode with the compressors
// named; its exit code.
int RunEngine(int argc, char** argv, const char* videoCompressor = "Cinepak Codec by Radius",
              const char* audioCompressor = "GSM 6.10");

} // namespace transcode_bench
