#include "platform/mapi/MailerProcess.h"

#include "platform/base/ArgumentVector.h"
#include "platform/base/ModuleFolder.h"
#include "platform/base/PathText.h"
#include "platform/mapi/EventLoopWait.h"
#include "platform/mapi/HandOffReport.h"
#include "platform/mapi/SpawnSetup.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform::mapi {

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kRunnerName[] = "ostrel-handoff";
// Marks this library's place on disk: the runner lies beside it.
constexpr char kRunnerAnchor = 0;

QByteArray RunnerPath() {
    const QString folder = ModuleFolderOf(&kRunnerAnchor);
    if (folder.isEmpty())
        return {};
    const QByteArray path = NativePath(folder) + '/' + kRunnerName;
    return IsExecutableFile(path) ? path : QByteArray();
}

// A pipe whose ends close with the object.
struct Pipe {
    int read = -1;
    int write = -1;
    bool Open() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        read = fds[0];
        write = fds[1];
        return true;
    }
    void CloseWrite() {
        if (write >= 0)
            ::close(write);
        write = -1;
    }
    ~Pipe() {
        CloseWrite();
        if (read >= 0)
            ::close(read);
    }
};

// Starts the runner with the report pipe on its descriptor 3, input and error from and to
// /dev/null, output to outputFd or /dev/null. The mail program inherits these three, so it holds
// none of the host's descriptors: a host whose output is a pipe sees it close when the host ends,
// however long the mail program stays.
pid_t SpawnRunner(const QByteArray& runner, char* const* argv, int reportFd, int outputFd) {
    SpawnSetup setup;
    setup.Dup(reportFd, kHandOffReportFd);
    setup.Null(STDIN_FILENO, O_RDONLY);
    if (outputFd >= 0)
        setup.Dup(outputFd, STDOUT_FILENO);
    else
        setup.Null(STDOUT_FILENO, O_WRONLY);
    setup.Null(STDERR_FILENO, O_WRONLY);
    return setup.Spawn(runner.constData(), argv);
}

// Reads what is there; false at the end of the stream or on an error.
bool ReadSome(int fd, QByteArray& into) {
    char buffer[4096];
    ssize_t got;
    do {
        got = ::read(fd, buffer, sizeof buffer);
    } while (got < 0 && errno == EINTR);
    if (got > 0)
        into.append(buffer, got);
    return got > 0;
}

// A descriptor number that is none of the standard ones nor the runner's report slot, so that
// the runner's descriptor moves never overwrite one another.
int MoveAboveRunnerSlots(int fd) {
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, kHandOffReportFd + 1);
    ::close(fd);
    return moved;
}

} // namespace

bool IsExecutableFile(const QByteArray& path) {
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.constData(), X_OK) == 0;
}

QByteArray FindOnPath(const QByteArray& name) {
    QByteArray path = qgetenv("PATH");
    if (!qEnvironmentVariableIsSet("PATH")) {
        char fallback[256] = {};
        if (::confstr(_CS_PATH, fallback, sizeof fallback) > 0)
            path = fallback;
    }
    for (const QByteArray& folder : path.split(':')) {
        if (!folder.startsWith('/'))
            continue;
        const QByteArray candidate = folder + '/' + name;
        if (IsExecutableFile(candidate))
            return candidate;
    }
    return {};
}

DetachedRunResult RunDetached(const QByteArray& program, const QList<QByteArray>& arguments,
                              std::chrono::milliseconds wait, bool captureOutput) {
    const auto deadline = Clock::now() + wait;
    DetachedRunResult result;
    const QByteArray runner = RunnerPath();
    if (runner.isEmpty())
        return result;

    const ArgumentVector argv(QList<QByteArray>{runner, program} + arguments);

    Pipe report;
    Pipe output;
    if (!report.Open() || (captureOutput && !output.Open()))
        return result;
    report.write = MoveAboveRunnerSlots(report.write);
    if (captureOutput)
        output.write = MoveAboveRunnerSlots(output.write);
    if (report.write < 0 || (captureOutput && output.write < 0))
        return result;

    const pid_t runnerPid = SpawnRunner(runner, argv.Get(), report.write, output.write);
    report.CloseWrite();
    output.CloseWrite();
    if (runnerPid < 0)
        return result;
    // The runner ends as soon as it has left its waiting copy behind: reaped at once, it is
    // never a zombie of the host while the mail program runs.
    while (::waitpid(runnerPid, nullptr, 0) < 0 && errno == EINTR) {
    }

    HandOffReport received;
    bool reported = false;
    bool gaveUp = false;
    int outputFd = output.read;
    for (;;) {
        const int ready = WaitForInput({report.read, outputFd}, deadline);
        if (ready == 1) {
            if (!ReadSome(outputFd, result.output))
                outputFd = -1;
            continue;
        }
        if (ready == 0) {
            ssize_t got;
            do {
                got = ::read(report.read, &received, sizeof received);
            } while (got < 0 && errno == EINTR);
            reported = got == static_cast<ssize_t>(sizeof received);
        } else {
            gaveUp = true;
        }
        break;
    }
    // The waiting copy ends right after its report: what the program wrote is all there.
    while (reported && outputFd >= 0 && WaitForInput({outputFd}, deadline) == 0 &&
           ReadSome(outputFd, result.output)) {
    }

    if (gaveUp) {
        result.kind = DetachedRunResult::Running;
    } else if (reported && received.started) {
        if (WIFEXITED(received.waitStatus)) {
            result.kind = DetachedRunResult::Exited;
            result.exitStatus = WEXITSTATUS(received.waitStatus);
        } else {
            result.kind = DetachedRunResult::Crashed;
        }
    }
    return result;
}

} // namespace platform::mapi
