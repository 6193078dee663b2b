/*
 * Spawns a program, blocks until it ends and takes its cost from the wall clock and the kernel's
 * usage record for that child, with a series folding such runs into one total.
 */
#include "MeasuredRun.h"

#include "platform/base/ArgumentVector.h"

#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

Measured RunMeasured(const QString& program, const QStringList& arguments) {
    const platform::ArgumentVector argv(program, arguments);

    Measured result;
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    // The spawn call returns its error number directly; on failure the result keeps its defaults,
    // not ok and zero cost.
    if (::posix_spawnp(&pid, argv.Get()[0], nullptr, nullptr, argv.Get(), environ) != 0)
        return result;
    int status = 0;
    rusage usage{};
    // A signal can interrupt the wait; without the retry, status would stay 0 and read as a
    // successful exit.
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    result.peakKiB = usage.ru_maxrss;
    const auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    result.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

Measured RunMeasuredSeries(const QString& program, const QList<QStringList>& argumentLists) {
    Measured total;
    // Starts true so that one failure clears it for good; later commands still run, and an empty
    // list gives ok at zero cost.
    total.ok = true;
    for (const QStringList& arguments : argumentLists) {
        const Measured one = RunMeasured(program, arguments);
        total.ok = total.ok && one.ok;
        total.seconds += one.seconds;
        total.cpuSeconds += one.cpuSeconds;
        total.peakKiB = std::max(total.peakKiB, one.peakKiB);
    }
    return total;
}
