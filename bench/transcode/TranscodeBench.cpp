// Times a 640x480 MJPEG/PCM AVI through StartCompression and through the ffmpeg command line
// with the same encoders and settings, in the same run, each in a child process so that both
// peak memories are measured alike; then shows that a clip six times as long needs about the
// same memory. The two are run in alternating rounds and the best of each is kept, wall time
// and CPU time: on a shared machine single runs vary by more than the difference measured.
// Usage: bench_transcode [seconds=20] [long-seconds=120] [fps=10] [rounds=3]
#include "platform/base/ArgumentVector.h"
#include "platform/base/PrivateMessage.h"
#include "video/AviCompMessages.h"
#include "video/AviCompWnd.h"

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

struct Measure {
    int status = -1;
    double seconds = 0;
    double cpuSeconds = 0;
    double peakMiB = 0;
};

// The better of two measures of the same run: least wall and CPU time, most memory.
Measure Best(const Measure& a, const Measure& b) {
    if (a.status != 0)
        return b;
    if (b.status != 0)
        return a;
    Measure best = a;
    best.seconds = std::min(a.seconds, b.seconds);
    best.cpuSeconds = std::min(a.cpuSeconds, b.cpuSeconds);
    best.peakMiB = std::max(a.peakMiB, b.peakMiB);
    return best;
}

// Runs a program to its end; wall time and the child's peak resident size.
Measure RunChild(const std::vector<std::string>& argv) {
    Measure m;
    QList<QByteArray> arguments;
    for (const auto& a : argv)
        arguments.append(QByteArray::fromStdString(a));
    const platform::ArgumentVector args(arguments); // made before the fork: the child only execs
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(args.Get()[0], args.Get());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return m;
    m.seconds = timer.nsecsElapsed() / 1e9;
    m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    m.peakMiB = usage.ru_maxrss / 1024.0;
    m.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return m;
}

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

// Child: one file through the worker, as the progress dialog drives it.
int RunEngine(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    class Parent : public QWidget {
    public:
        int result = 2;
        bool event(QEvent* e) override {
            if (auto* m = dynamic_cast<platform::PrivateMessageEvent*>(e)) {
                result = m->Message() == WM_AVICOMP_COMPLETE ? 0 : 1;
                QCoreApplication::quit();
                return true;
            }
            return QWidget::event(e);
        }
    } parent;
    auto* worker = new CAviCompWnd(&parent);
    if (!worker->SelectVideoCompressor("Cinepak Codec by Radius", -1.0) ||
        !worker->SelectAudioCompressor("GSM 6.10"))
        return 3;
    worker->SetSourceFile(QString::fromLocal8Bit(argv[2]));
    worker->SetTargetFile(QString::fromLocal8Bit(argv[3]));
    if (!worker->StartCompression())
        return 4;
    app.exec();
    return parent.result;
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
        return RunEngine(argc, argv);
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
