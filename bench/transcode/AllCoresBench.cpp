// bench_transcode_cores [seconds=20] [rounds=3]: the whole transcode of camera-like MJPEG/PCM AVIs
// (film grain, motion, three contents, 4:2:2 and 4:2:0, 640x480 to 1920x1080) through the
// compression worker on every usable CPU, against FFmpeg decoding the same file alone on one
// core (ffmpeg -threads 1 -i SRC -f null -), in alternating rounds, best of each. Prints the
// ratio per clip and the peak memory of each send.
#include "ChildRuns.h"

#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sched.h>
#include <string>
#include <vector>

namespace {

using transcode_bench::Best;
using transcode_bench::Measure;
using transcode_bench::RunChild;

struct Clip {
    const char* name;
    const char* size;
    const char* scene; // lavfi source, before grain
    const char* pixelFormat;
    double targetRatio; // of the whole transcode to the one-core decode; 0: none
    // Limit for the send's peak memory; 0: none.
    double targetPeakMiB;
};

// A street (sharp moving pattern), a pan over a landscape-like gradient, a dark room.
const Clip kClips[] = {
    {"street", "640x480", "testsrc2", "yuvj422p", 0.8, 0},
    {"pan", "640x480", "gradients=speed=0.02:seed=3", "yuvj420p", 0.8, 0},
    {"room", "1280x720", "testsrc2,lutrgb=r=val*0.35:g=val*0.3:b=val*0.3", "yuvj422p", 0.8, 0},
    {"pan", "1280x720", "gradients=speed=0.03:seed=9", "yuvj420p", 0.8, 0},
    {"street", "1920x1080", "testsrc2", "yuvj422p", 0, 250},
};

// Builds one lavfi graph from the scene and encodes it with a sine tone of the same length. Size,
// rate and duration are options of the source, so they have to go in before the first comma, ahead
// of the scene's own filters; the grain comes last.
bool MakeClip(const Clip& clip, int seconds, const std::string& path) {
    const std::string d = std::to_string(seconds);
    std::string scene = clip.scene;
    const size_t comma = scene.find(',');
    const std::string source = comma == std::string::npos ? scene : scene.substr(0, comma);
    const std::string rest = comma == std::string::npos ? "" : scene.substr(comma);
    // The first option of a lavfi source follows "=", later ones ":". So testsrc2 becomes
    // testsrc2=s=640x480:r=25:d=20, while gradients=speed=0.02:seed=3 goes on with
    // :s=640x480:r=25:d=20.
    const std::string sep = source.find('=') == std::string::npos ? "=" : ":";
    const std::string video =
        source + sep + "s=" + clip.size + ":r=25:d=" + d + rest + ",noise=alls=10:allf=t+u";
    return RunChild({"ffmpeg",
                     "-hide_banner",
                     "-loglevel",
                     "error",
                     "-y",
                     "-f",
                     "lavfi",
                     "-i",
                     video,
                     "-f",
                     "lavfi",
                     "-i",
                     "sine=frequency=330:sample_rate=44100:duration=" + d,
                     "-c:v",
                     "mjpeg",
                     "-q:v",
                     "3",
                     "-pix_fmt",
                     clip.pixelFormat,
                     "-c:a",
                     "pcm_s16le",
                     "-ac",
                     "2",
                     path})
               .status == 0;
}

// Counts the CPUs in this process's affinity mask, which can be fewer than the machine has; 1 when
// the mask can't be read.
int UsableCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

} // namespace

int main(int argc, char** argv) {
    // The bench starts itself again with --engine SOURCE TARGET for each send, so this test comes
    // before anything else: the child must do the one transcode and not begin a bench of its own.
    if (argc == 4 && std::string(argv[1]) == "--engine")
        return transcode_bench::RunEngine(argc, argv);
    // atoi gives 0 for text that is no number, and the clamp turns that and negative values into
    // 1.
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    QTemporaryDir dir;
    // Resolved in the forked child, which is still this same program until it execs.
    const std::string exe = "/proc/self/exe";
    std::printf("%d-s clips, best of %d rounds, %d CPUs usable (ratio: whole transcode / "
                "one-core decode)\n",
                seconds, rounds, UsableCpus());
    std::printf("%-8s %-10s %-9s %10s %10s %8s %10s\n", "clip", "size", "format", "send s",
                "decode s", "ratio", "peak MiB");
    bool allMet = true;
    int index = 0;
    for (const Clip& clip : kClips) {
        // Numbered, not named after the clip: street and pan each occur twice in the table.
        const std::string source = dir.filePath(QString("clip%1.avi").arg(index)).toStdString();
        const std::string target = dir.filePath(QString("copy%1.avi").arg(index)).toStdString();
        ++index;
        if (!MakeClip(clip, seconds, source)) {
            std::fprintf(stderr, "cannot make the %s clip with ffmpeg\n", clip.name);
            return 1;
        }
        Measure send, decode;
        // Send and decode take turns, so that a slow spell of the machine is likelier to touch
        // both than to skew the ratio.
        for (int round = 0; round < rounds; ++round) {
            send = Best(send, RunChild({exe, "--engine", source, target}));
            decode = Best(decode, RunChild({"ffmpeg", "-hide_banner", "-loglevel", "error",
                                            "-threads", "1", "-i", source, "-f", "null", "-"}));
        }
        // Best passes over a failed run when the other succeeded, so one bad round alone doesn't
        // end the bench.
        if (send.status != 0 || decode.status != 0) {
            std::fprintf(stderr, "a run failed on the %s clip\n", clip.name);
            return 1;
        }
        // The two best times may come from different rounds. A send of 4 s against a decode of 5 s
        // gives 0.80, which still meets a target of 0.8.
        const double ratio = send.seconds / decode.seconds;
        std::string verdict;
        if (clip.targetRatio > 0) {
            const bool met = ratio <= clip.targetRatio;
            allMet = allMet && met;
            verdict += met ? " ratio met" : " ratio MISSED";
        }
        // Checked apart from the ratio: the 1920x1080 clip has only this limit, the smaller ones
        // only the other.
        if (clip.targetPeakMiB > 0) {
            const bool met = send.peakMiB <= clip.targetPeakMiB;
            allMet = allMet && met;
            verdict += met ? " peak met" : " peak MISSED";
        }
        std::printf("%-8s %-10s %-9s %10.2f %10.2f %8.2f %10.1f%s\n", clip.name, clip.size,
                    clip.pixelFormat, send.seconds, decode.seconds, ratio, send.peakMiB,
                    verdict.c_str());
    }
    // The limits are written out in this text, so a change to them in kClips has to be made here
    // too. A missed target shows only in the output; the exit code stays 0.
    std::printf("targets: ratio <= 0.8 at 640x480 and 1280x720, 1920x1080 peak <= 250 MiB: %s\n",
                allMet ? "met" : "MISSED");
    return 0;
}
