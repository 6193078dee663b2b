// Phone-like 1920x1080 30 fps H.264/AAC clips of varied content under grain, about 17 Mbit/s (a
// camera panning over a beach, a moving test picture, a fractal zoom, a blurred cellular pattern)
// through StartCompression and through the ffmpeg command line with the same settings (fit into
// 1280x720, libx264 superfast at 1.5 Mbit/s, AAC at 128 kbit/s, index first), in the same run,
// each in a child process so that peak memories are measured alike. Prints per clip the copy's
// share of the source, the SSIM of the copy against the source scaled to its size, the times and
// their ratio, the CPU time (the same work shows as the same CPU time when other work on the
// machine makes wall times vary), and the peak memory. Both run on 4 CPUs (the first four the
// process may use), as the targets are set for. Usage: bench_movie [seconds=60] [rounds=1] With
// --engine SOURCE TARGET it compresses one file, as the progress dialog would.
#include "ChildRuns.h"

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
};

// A camera panning over a sunny beach (sky, sun, waves, rippled sand) under sensor grain: the
// picture is drawn once, larger than the frame, and the frame moves across it.
std::string BeachPan() {
    const std::string sun = "hypot(X-0.72*W,Y-0.17*H)";
    const std::string waves = "sin(X/23+Y/3)*sin(Y/11)";
    const std::string ripples = "sin(X/90+Y/40)";
    const std::string sand = "+15*" + ripples + "+25*random(1)";
    return "nullsrc=s=2880x1620:rate=30,trim=end_frame=1,format=gbrp,geq="
           "r='if(lt(Y,0.45*H),if(lt(" +
           sun + ",0.05*H),255,70+120*Y/(0.45*H)+60*exp(-" + sun +
           "/(0.12*H))),if(lt(Y,0.6*H),40+20*" + waves + ",215" + sand +
           "))':" + "g='if(lt(Y,0.45*H),if(lt(" + sun + ",0.05*H),245,140+80*Y/(0.45*H)+50*exp(-" +
           sun + "/(0.12*H))),if(lt(Y,0.6*H),110+40*(Y-0.45*H)/(0.15*H)+30*" + waves + ",190" +
           sand + "))':" + "b='if(lt(Y,0.45*H),if(lt(" + sun +
           ",0.05*H),210,230+20*Y/(0.45*H)),if(lt(Y,0.6*H),150+30*(Y-0.45*H)/(0.15*H)+35*" + waves +
           ",140" + sand + "))'," +
           "loop=loop=-1:size=1,setpts=N/30/TB,crop=1920:1080:x='mod(t*16\\,960)':"
           "y='270+200*sin(t/5)',noise=alls=12:allf=t,format=yuv420p";
}

const Content kContents[] = {
    {"beach pan + grain", BeachPan()},
    {"testsrc2 + grain", "testsrc2=size=1920x1080:rate=30,noise=alls=12:allf=t+u"},
    {"mandelbrot + grain", "mandelbrot=size=1920x1080:rate=30,noise=alls=10:allf=t"},
    {"life + blur + grain",
     "life=size=1920x1080:rate=30:mold=10:ratio=0.3:death_color=#202030:life_color=#c08040,"
     "gblur=sigma=2,noise=alls=14:allf=t"},
};

bool MakePhoneClip(const std::string& path, const std::string& content, int seconds) {
    const std::string video = content + ",trim=duration=" + std::to_string(seconds);
    const std::string audio =
        "sine=frequency=330:sample_rate=48000:duration=" + std::to_string(seconds);
    return RunChild({"ffmpeg",  "-hide_banner", "-loglevel",  "error",    "-y",       "-f",
                     "lavfi",   "-i",           video,        "-f",       "lavfi",    "-i",
                     audio,     "-c:v",         "libx264",    "-preset",  "veryfast", "-b:v",
                     "17M",     "-maxrate",     "17M",        "-bufsize", "34M",      "-pix_fmt",
                     "yuv420p", "-c:a",         "aac",        "-b:a",     "192k",     "-ac",
                     "2",       "-movflags",    "+faststart", path})
               .status == 0;
}

Measure Ffmpeg(const std::string& source, const std::string& target) {
    return RunChild(
        {"ffmpeg",  "-hide_banner", "-loglevel",      "error",     "-y",         "-i",
         source,    "-vf",          "scale=1280:720", "-r",        "30",         "-c:v",
         "libx264", "-preset",      "superfast",      "-b:v",      "1500k",      "-c:a",
         "aac",     "-b:a",         "128k",           "-movflags", "+faststart", target});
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

// Keeps this process and its children to the first four CPUs it may use.
void UseFourCpus() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return;
    cpu_set_t four;
    CPU_ZERO(&four);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 4; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &four);
            ++taken;
        }
    sched_setaffinity(0, sizeof four, &four);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--engine")
        return transcode_bench::RunEngine(argc, argv, "H.264", "AAC");
    UseFourCpus();
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    QTemporaryDir dir;
    std::printf(
        "| clip | source MB | copy share (engine, ffmpeg) | SSIM (engine, ffmpeg) | "
        "time s (engine, ffmpeg) | ratio | CPU s (engine, ffmpeg) | peak MiB (engine, ffmpeg) "
        "|\n|---|---|---|---|---|---|---|---|\n");
    int clip = 0;
    for (const Content& content : kContents) {
        ++clip;
        const std::string source = dir.filePath(QString("clip%1.mp4").arg(clip)).toStdString();
        if (!MakePhoneClip(source, content.graph, seconds)) {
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
            "| %d s %s | %.1f | 1/%.1f, 1/%.1f | %.4f, %.4f | %.2f, %.2f | %.3f | %.1f, %.1f | "
            "%.0f, %.0f |\n",
            seconds, content.name, size / 1e6, 1 / share, 1 / shareRef, Ssim(ours, source),
            Ssim(theirs, source), engine.seconds, reference.seconds,
            engine.seconds / reference.seconds, engine.cpuSeconds, reference.cpuSeconds,
            engine.peakMiB, reference.peakMiB);
        std::fflush(stdout);
    }
    return 0;
}
