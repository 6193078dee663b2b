// Times a 640x480 MJPEG/PCM AVI through StartCompression and through the ffmpeg command line
// with the same encoders and settings, in the same run, each in a child process so that both
// peak memories are measured alike; then shows that a clip six times as long needs about the
// same memory. The two are run in alternating rounds and the best of each is kept, wall time
// and CPU time: on a shared machine single runs vary by more than the difference measured.
// Usage: bench_transcode [seconds=20] [long-seconds=120] [fps=10] [rounds=3]
#include "ChildRuns.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using transcode_bench::Best;
using transcode_bench::Measure;
using transcode_bench::RunChild;

bool MakeClip(const std::string& path, int seconds, int fps) {
    const std::string video = "testsrc2=size=640x480:rate=" + std::to_string(fps) +
                              ":duration=" + std::to_string(seconds);
    const std::string audio =
        "sine=frequency=440:sample_rate=44100:duration=" + std::to_string(seconds);
    return RunChild({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y",  "-f",   "lavfi", "-i",
                     video,    "-f",           "lavfi",     "-i",    audio, "-c:v", "mjpeg", "-q:v",
                     "3",      "-c:a",         "pcm_s16le", "-ac",   "2",   path})
               .status == 0;
}

Measure Ffmpeg(const std::string& source, const std::string& target) {
    // The encoders and settings the engine's catalogue uses.
    return RunChild(
        {"ffmpeg", "-hide_banner", "-loglevel", "error",       "-y",
         "-i",     source,         "-c:v",      "cinepak",     "-max_extra_cb_iterations",
         "0",      "-min_strips",  "3",         "-max_strips", "3",
         "-c:a",   "libgsm_ms",    "-ar",       "8000",        "-ac",
         "1",      target});
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--engine")
        return transcode_bench::RunEngine(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    const int longSeconds = argc > 2 ? std::atoi(argv[2]) : 120;
    const int fps = argc > 3 ? std::atoi(argv[3]) : 10;
    const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;
    QTemporaryDir dir;
    const std::string exe = "/proc/self/exe"; // this program again, in engine mode
    const std::string shortClip = dir.filePath("short.avi").toStdString();
    const std::string longClip = dir.filePath("long.avi").toStdString();
    if (!MakeClip(shortClip, seconds, fps) || !MakeClip(longClip, longSeconds, fps)) {
        std::fprintf(stderr, "cannot make the clips with ffmpeg\n");
        return 1;
    }
    Measure engine;
    Measure cli;
    for (int round = 0; round < rounds; ++round) {
        engine = Best(engine,
                      RunChild({exe, "--engine", shortClip, dir.filePath("e.avi").toStdString()}));
        cli = Best(cli, Ffmpeg(shortClip, dir.filePath("f.avi").toStdString()));
    }
    const Measure engineLong =
        RunChild({exe, "--engine", longClip, dir.filePath("el.avi").toStdString()});
    if (engine.status || cli.status || engineLong.status) {
        std::fprintf(stderr, "a transcode failed (engine %d, ffmpeg %d, engine long %d)\n",
                     engine.status, cli.status, engineLong.status);
        return 1;
    }
    std::printf("640x480 %d fps, %d s, best of %d: StartCompression %.2f s, ffmpeg %.2f s, "
                "wall-time ratio %.3f (target <= 1.05)\n",
                fps, seconds, rounds, engine.seconds, cli.seconds, engine.seconds / cli.seconds);
    std::printf("CPU time: StartCompression %.2f s, ffmpeg %.2f s, ratio %.3f\n", engine.cpuSeconds,
                cli.cpuSeconds, engine.cpuSeconds / cli.cpuSeconds);
    std::printf("peak memory: StartCompression %.1f MiB, ffmpeg %.1f MiB\n", engine.peakMiB,
                cli.peakMiB);
    std::printf("peak memory: %d s %.1f MiB, %d s %.1f MiB, difference %.1f MiB (target < 20)\n",
                seconds, engine.peakMiB, longSeconds, engineLong.peakMiB,
                engineLong.peakMiB - engine.peakMiB);
    return 0;
}
