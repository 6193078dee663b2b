/*
 * Times a program in a forked child and, on the child's side, drives one compression worker under
 * a Qt event loop until it reports its end. RunEngine's result, used as the child's exit code,
 * comes back through RunChild as the status, and Best relies on that status to drop failed runs.
 */
#include "ChildRuns.h"

#include "platform/base/ArgumentVector.h"
#include "platform/base/FreedMemory.h"
#include "platform/base/PrivateMessage.h"
#include "video/AviCompMessages.h"
#include "video/AviCompWnd.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace transcode_bench {

Measure Best(const Measure& a, const Measure& b) {
    // A failed run loses whatever its numbers, so a default Measure, with status -1, can seed a
    // loop of rounds.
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
        // Reached only when execvp fails; _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 gives this child's own usage, where getrusage would mix in earlier children. On
    // failure the status stays -1.
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return m;
    m.seconds = timer.nsecsElapsed() / 1e9;
    m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Linux counts ru_maxrss in KiB: 51200 becomes 50 MiB.
    m.peakMiB = usage.ru_maxrss / 1024.0;
    m.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return m;
}

int RunEngine(int argc, char** argv, const char* videoCompressor, const char* audioCompressor) {
    // The heap as the module's call sets it, so that the peak measured is a send's.
    platform::KeepLargeBlocksOutOfArenas();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    class Parent : public QWidget {
    public:
        // Stays 2 when the loop ends without a message from the worker; 3 and 4 below mean it
        // never started.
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
    if (!worker->SelectVideoCompressor(videoCompressor, -1.0) ||
        !worker->SelectAudioCompressor(audioCompressor))
        return 3;
    worker->SetSourceFile(QString::fromLocal8Bit(argv[2]));
    worker->SetTargetFile(QString::fromLocal8Bit(argv[3]));
    if (!worker->StartCompression())
        return 4;
    app.exec();
    return parent.result;
}

} // namespace transcode_bench
