#include "platform/mapi/MailerProcess.h"

#include "platform/base/ArgumentVector.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace platform::mapi {

namespace {

// What the monitor process reports through the pipe.
struct MonitorReport {
    int started = 0;
    int waitStatus = 0;
};

// Everything below up to RunDetached runs between fork and exec or _exit, in a copy of a
// multithreaded process: async-signal-safe calls only, nothing allocated.

void CloseRange(int first, int last) {
    if (first <= last)
        ::close_range(static_cast<unsigned>(first), static_cast<unsigned>(last), 0);
}

// Closes every descriptor from 3 up except keepA and keepB (the host's sockets, pipes and files
// must not live on in a mail program the user may keep open for hours).
void CloseAllFrom3Except(int keepA, int keepB) {
    const int low = keepA < keepB ? keepA : keepB;
    const int high = keepA < keepB ? keepB : keepA;
    int next = 3;
    for (const int keep : {low, high}) {
        if (keep < next)
            continue;
        CloseRange(next, keep - 1);
        next = keep + 1;
    }
    ::close_range(static_cast<unsigned>(next), ~0U, 0);
}

void SetDisposition(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

[[noreturn]] void ExecProgram(const char* program, char* const* argv, int nullInput) {
    // The host's dispositions and mask are no business of the mail program's.
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP)
            SetDisposition(signal, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::dup2(nullInput, STDIN_FILENO);
    ::close_range(3, ~0U, 0);
    ::execve(program, argv, environ);
    ::_exit(127);
}

// The monitor: an orphan in a session of its own, so init reaps it and the program, whenever
// they end. It waits for the program and writes how it ended; nobody may be reading by then.
[[noreturn]] void MonitorProgram(const char* program, char* const* argv, int reportFd,
                                 int nullInput) {
    CloseAllFrom3Except(reportFd, nullInput);
    SetDisposition(SIGCHLD, SIG_DFL); // an ignored SIGCHLD would reap the program unseen
    ::setsid();
    MonitorReport report;
    const pid_t child = ::fork();
    if (child == 0)
        ExecProgram(program, argv, nullInput);
    SetDisposition(SIGPIPE, SIG_IGN); // the reader may have given up
    if (child > 0) {
        int status = 0;
        pid_t waited;
        do {
            waited = ::waitpid(child, &status, 0);
        } while (waited < 0 && errno == EINTR);
        report.started = waited == child ? 1 : 0;
        report.waitStatus = status;
    }
    [[maybe_unused]] const ssize_t written = ::write(reportFd, &report, sizeof report);
    ::_exit(0);
}

void ReapPromptly(pid_t pid) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

bool IsExecutableFile(const QByteArray& path) {
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.constData(), X_OK) == 0;
}

// Waits for fd to become readable; false when the time is up first.
bool WaitReadable(int fd, std::chrono::milliseconds wait) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + wait;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() < 0)
            return false;
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready > 0)
            return true;
        if (ready == 0)
            return false;
        if (errno != EINTR)
            return false;
    }
}

} // namespace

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
                              std::chrono::milliseconds wait) {
    DetachedRunResult result;
    const ArgumentVector argv(arguments);

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return result;
    const int nullInput = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (nullInput < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return result;
    }

    // Our child only forks the monitor and ends, so we reap it at once and the program is
    // never ours to reap.
    const pid_t first = ::fork();
    if (first == 0) {
        ::close(pipeFds[0]);
        if (::fork() == 0)
            MonitorProgram(program.constData(), argv.Get(), pipeFds[1], nullInput);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    ::close(nullInput);
    if (first < 0) {
        ::close(pipeFds[0]);
        return result;
    }
    ReapPromptly(first);

    if (!WaitReadable(pipeFds[0], wait)) {
        result.kind = DetachedRunResult::Running;
    } else {
        MonitorReport report;
        ssize_t got;
        do {
            got = ::read(pipeFds[0], &report, sizeof report);
        } while (got < 0 && errno == EINTR);
        if (got == static_cast<ssize_t>(sizeof report) && report.started) {
            if (WIFEXITED(report.waitStatus)) {
                result.kind = DetachedRunResult::Exited;
                result.exitStatus = WEXITSTATUS(report.waitStatus);
            } else {
                result.kind = DetachedRunResult::Crashed;
            }
        }
    }
    ::close(pipeFds[0]);
    return result;
}

} // namespace platform::mapi
