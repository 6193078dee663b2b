// ostrel-handoff PROGRAM ARG0 [ARG...]: runs a mail program for the Ostrel module without tying
// the module's host to it. The host starts this small program and reaps it at once: we fork, the
// parent ends, and the copy left (of this program, never of the host) waits for the mail program
// in a session of its own, writes how it ended to descriptor 3 and ends; init reaps it. A mail
// program the user keeps open for hours holds nothing of the host.
#include "platform/mapi/HandOffReport.h"
#include "platform/mapi/SpawnSetup.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

HandOffReport RunAndWait(const char* program, char* const* argv) {
    HandOffReport report;
    platform::mapi::SpawnSetup setup;
    const pid_t child = setup.Spawn(program, argv);
    if (child < 0)
        return report;
    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    report.started = waited == child ? 1 : 0;
    report.waitStatus = status;
    return report;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    // Only the report pipe and the standard descriptors are ours to keep; the mail program gets
    // neither the pipe nor anything else the host may have left open.
    ::close_range(kHandOffReportFd + 1, ~0U, 0);
    ::fcntl(kHandOffReportFd, F_SETFD, FD_CLOEXEC);

    const pid_t waiter = ::fork();
    if (waiter < 0) {
        const HandOffReport notStarted;
        [[maybe_unused]] const ssize_t written =
            ::write(kHandOffReportFd, &notStarted, sizeof notStarted);
        return 1;
    }
    if (waiter > 0)
        return 0;

    ::setsid();
    const HandOffReport report = RunAndWait(argv[1], argv + 2);
    ::signal(SIGPIPE, SIG_IGN); // the host may have stopped listening long ago
    [[maybe_unused]] const ssize_t written = ::write(kHandOffReportFd, &report, sizeof report);
    return 0;
}
