// Phone-like 30 fps H.264/AAC clips of varied content under grain, at 1920x1080 (about
// 17 Mbit/s: a camera panning over a beach, a moving test picture, a fractal zoom, a blurred
// cellular pattern) and at 3840x2160 (about 45 Mbit/s: the beach and the test picture), through
// StartCompression and through the ffmpeg command line with the same settings (fit into
// 1280x720, libx264 superfast at 1.5 Mbit/s held over every two seconds, AAC at 128 kbit/s,
// index first), in the same run, alternating, each in a child process so that peak memories are
// measured alike. Prints per clip the copy's share of the source and its size against ffmpeg's
// copy, the SSIM of each copy against the source scaled to its size, the times and their ratio, the
// CPU time (the same work shows as the same CPU time when other work on the machine makes wall
// times vary), and the peak memory. Both run on the CPUs the process may use (taskset -c 0-3 for
// four). Usage: bench_movie [seconds=60] [rounds=1] [clip folder: kept there to be used again] With
// --engine SOURCE TARGET it compresses one file, as the progress dialog would.
#include "ChildRuns.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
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

struct Content {
    const char* name;
    std::string graph;
    bool bUltraHd; // 3840x2160 at about 45 Mbit/s, else 1920x1080 at about 17
};

// A camera panning over a sunny beach (sky, sun, waves, rippled sand) under sensor grain: the
// picture is drawn once, larger than the frame (scale times 1920x1080), and the frame moves
// across it.
std::string BeachPan(int scale) {
    const std::string drawn = std::to_string(2880 * scale) + "x" + std::to_string(1620 * scale);
    const std::string frame = std::to_string(1920 * scale) + ":" + std::to_string(1080 * scale);
    const std::string pan = std::to_string(16 * scale);
    const std::string range = std::to_string(960 * scale);
    const std::string top = std::to_string(270 * scale);
    const std::string sway = std::to_string(200 * scale);
    const std::string sun = "hypot(X-0.72*W,Y-0.17*H)";
    const std::string waves = "sin(X/23+Y/3)*sin(Y/11)";
    const std::string ripples = "sin(X/90+Y/40)";
    const std::string sand = "+15*" + ripples + "+25*random(1)";
    return "nullsrc=s=" + drawn +
           ":rate=30,trim=end_frame=1,format=gbrp,geq="
           "r='if(lt(Y,0.45*H),if(lt(" +
           sun + ",0.05*H),255,70+120*Y/(0.45*H)+60*exp(-" + sun +
           "/(0.12*H))),if(lt(Y,0.6*H),40+20*" + waves + ",215" + sand +
           "))':" + "g='if(lt(Y,0.45*H),if(lt(" + sun + ",0.05*H),245,140+80*Y/(0.45*H)+50*exp(-" +
           sun + "/(0.12*H))),if(lt(Y,0.6*H),110+40*(Y-0.45*H)/(0.15*H)+30*" + waves + ",190" +
           sand + "))':" + "b='if(lt(Y,0.45*H),if(lt(" + sun +
           ",0.05*H),210,230+20*Y/(0.45*H)),if(lt(Y,0.6*H),150+30*(Y-0.45*H)/(0.15*H)+35*" + waves +
           ",140" + sand + "))'," + "loop=loop=-1:size=1,setpts=N/30/TB,crop=" + frame +
           ":x='mod(t*" + pan + "\\," + range + ")':y='" + top + "+" + sway +
           "*sin(t/5)',noise=alls=12:allf=t,format=yuv420p";
}

const Content kContents[] = {
    {"1080p beach pan + grain", BeachPan(1), false},
    {"1080p testsrc2 + grain", "testsrc2=size=1920x1080:rate=30,noise=alls=12:allf=t+u", false},
    {"1080p mandelbrot + grain", "mandelbrot=size=1920x1080:rate=30,noise=alls=10:allf=t", false},
    {"1080p life + blur + grain",
     "life=size=1920x1080:rate=30:mold=10:ratio=0.3:death_color=#202030:life_color=#c08040,"
     "gblur=sigma=2,noise=alls=14:allf=t",
     false},
    {"4K beach pan + grain", BeachPan(2), true},
    {"4K testsrc2 + grain", "testsrc2=size=3840x2160:rate=30,noise=alls=12:allf=t+u", true},
};

bool MakePhoneClip(const std::string& path, const Content& content, int seconds) {
    const std::string video = content.graph + ",trim=duration=" + std::to_string(seconds);
    const std::string rate = content.bUltraHd ? "45M" : "17M";
    const std::string buffer = content.bUltraHd ? "90M" : "34M";
    const std::string audio =
        "sine=frequency=330:sample_rate=48000:duration=" + std::to_string(seconds);
    return RunChild({"ffmpeg",  "-hide_banner", "-loglevel",  "error",    "-y",       "-f",
                     "lavfi",   "-i",           video,        "-f",       "lavfi",    "-i",
                     audio,     "-c:v",         "libx264",    "-preset",  "veryfast", "-b:v",
                     rate,      "-maxrate",     rate,         "-bufsize", buffer,     "-pix_fmt",
                     "yuv420p", "-c:a",         "aac",        "-b:a",     "192k",     "-ac",
                     "2",       "-movflags",    "+faststart", path})
               .status == 0;
}

// The copy's settings on the command line: its size, rate, preset, and its bit rate held over
// every two seconds (a buffer of twice the rate).
Measure Ffmpeg(const std::string& source, const std::string& target) {
    return RunChild({"ffmpeg",  "-hide_banner", "-loglevel",      "error", "-y",    "-i",
                     source,    "-vf",          "scale=1280:720", "-r",    "30",    "-c:v",
                     "libx264", "-preset",      "superfast",      "-b:v",  "1500k", "-maxrate",
                     "1500k",   "-bufsize",     "3000k",          "-c:a",  "aac",   "-b:a",
                     "128k",    "-movflags",    "+faststart",     target});
}

// SSIM of the copy against the source scaled to the copy's size, as ffmpeg's ssim filter
// reports it (All:).
double Ssim(const std::string& copy, const std::string& source) {
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-hide_banner", "-nostdin", "-i", QString::fromStdString(copy), "-i",
                            QString::fromStdString(source), "-lavfi",
                            "[1:v]scale=1280:720[s];[0:v][s]ssim", "-f", "null", "-"});
    ffmpeg.waitForFinished(-1);
    const QByteArray said = ffmpeg.readAllStandardError();
    const qsizetype at = said.lastIndexOf("All:");
    return at < 0 ? 0.0 : said.mid(at + 4).split(' ').value(0).toDouble();
}

int UsableCpus() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    return sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--engine")
        return transcode_bench::RunEngine(argc, argv, "H.264", "AAC");
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    QTemporaryDir dir;
    const QString clips = argc > 3 ? QString::fromLocal8Bit(argv[3]) : dir.path();
    QDir().mkpath(clips);
    std::printf("%d CPUs, %d s clips, best of %d\n\n", UsableCpus(), seconds, rounds);
    std::printf(
        "| clip | source MB | copy share (engine, ffmpeg) | size engine/ffmpeg | SSIM (engine, "
        "ffmpeg) | time s (engine, ffmpeg) | ratio | CPU s (engine, ffmpeg) | peak MiB (engine, "
        "ffmpeg) |\n|---|---|---|---|---|---|---|---|---|\n");
    int clip = 0;
    for (const Content& content : kContents) {
        ++clip;
        const std::string source =
            QDir(clips).filePath(QString("clip%1-%2s.mp4").arg(clip).arg(seconds)).toStdString();
        if (!QFileInfo::exists(QString::fromStdString(source)) &&
            !MakePhoneClip(source, content, seconds)) {
            std::fprintf(stderr, "cannot make the clips with ffmpeg\n");
            return 1;
        }
        const std::string ours = dir.filePath(QString("ours%1.mp4").arg(clip)).toStdString();
        const std::string theirs = dir.filePath(QString("theirs%1.mp4").arg(clip)).toStdString();
        Measure engine, reference;
        for (int r = 0; r < rounds; ++r) {
            engine = Best(engine, RunChild({argv[0], "--engine", source, ours}));
            reference = Best(reference, Ffmpeg(source, theirs));
        }
        if (engine.status != 0 || reference.status != 0) {
            std::fprintf(stderr, "a compression failed (engine %d, ffmpeg %d)\n", engine.status,
                         reference.status);
            return 1;
        }
        const double size = double(QFileInfo(QString::fromStdString(source)).size());
        const double share = double(QFileInfo(QString::fromStdString(ours)).size()) / size;
        const double shareRef = double(QFileInfo(QString::fromStdString(theirs)).size()) / size;
        std::printf(
            "| %d s %s | %.1f | 1/%.1f, 1/%.1f | %.3f | %.4f, %.4f | %.2f, %.2f | %.3f | %.1f, "
            "%.1f | %.0f, %.0f |\n",
            seconds, content.name, size / 1e6, 1 / share, 1 / shareRef, share / shareRef,
            Ssim(ours, source), Ssim(theirs, source), engine.seconds, reference.seconds,
            engine.seconds / reference.seconds, engine.cpuSeconds, reference.cpuSeconds,
            engine.peakMiB, reference.peakMiB);
        std::fflush(stdout);
    }
    return 0;
}
