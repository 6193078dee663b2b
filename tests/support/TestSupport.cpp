/*
 * Helpers that run programs, write and list files, and drive dialogs. RunProgram blocks in poll
 * without running the Qt event loop, whereas ModalWatcher acts from timers and needs a running
 * loop, be it WaitFor's or a dialog's own. The dialog helpers do nothing when the widget is
 * missing or of another type.
 */
#include "tests/support/TestSupport.h"

#include "platform/base/ArgumentVector.h"
#include "platform/ui/ResourceDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testing_support {

QString BuiltResourceLibrary() {
    return QStringLiteral(OSTREL_OUT_DIR "/OstrelU.rpk");
}

int RunProgram(const QString& program, const QStringList& arguments, QByteArray* output,
               int timeoutMs) {
    // posix_spawn rather than QProcess: Qt starts children with a clone that shares the
    // parent's memory, which the thread sanitizer cannot follow.
    const platform::ArgumentVector argv(program, arguments);

    int pipeFds[2];
    // Both ends close in the child at exec. The copies made by dup2 below do not carry the flag,
    // so its output streams stay open.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv.Get()[0], &actions, nullptr, argv.Get(), environ);
    // The parent's write end must be closed too: while it is open, read never reports the end of
    // the output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return -1;
    }
    QByteArray collected;
    QDeadlineTimer deadline(timeoutMs);
    char buffer[65536];
    bool timedOut = false;
    for (;;) {
        pollfd entry{pipeFds[0], POLLIN, 0};
        // The remaining time is taken anew each round, so the limit covers the whole run: with
        // 1000 ms allowed and 400 gone, this waits at most 600.
        const int ready = ::poll(&entry, 1, static_cast<int>(deadline.remainingTime()));
        if (ready == 0) {
            timedOut = true;
            break;
        }
        if (ready < 0 && errno == EINTR)
            continue;
        const ssize_t got = ready > 0 ? ::read(pipeFds[0], buffer, sizeof buffer) : -1;
        // Zero means that every holder of the write end has closed it, including programs the
        // child started that inherited its output.
        if (got <= 0)
            break;
        collected.append(buffer, got);
    }
    ::close(pipeFds[0]);
    if (timedOut)
        ::kill(pid, SIGKILL);
    int status = 0;
    // Reaps the child, also after a kill, so that no zombie is left; a signal that interrupts the
    // wait only restarts it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (output)
        *output = collected;
    // A timeout and a death by signal both give -1, though the caller still receives the output
    // read so far. An exit with 3 gives 3.
    if (timedOut || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

ModalWatcher::ModalWatcher(std::function<void(QWidget*)> action, int intervalMs)
    : m_action(std::move(action)) {
    m_timer.setInterval(intervalMs);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        QWidget* modal = QApplication::activeModalWidget();
        // The QPointer of a destroyed window turns null, so a later window at the same address
        // counts as new.
        if (!modal || m_seen.contains(modal))
            return;
        m_seen.removeAll(nullptr);
        // Noted before the action runs, so that later ticks do not schedule it again for the same
        // window.
        m_seen.append(modal);
        // Acting from a fresh timer lets this one go on watching the modal loops the action
        // may open (a timer is not re-entered while its own handler runs).
        QTimer::singleShot(0, modal, [action = m_action, modal] { action(modal); });
    });
    m_timer.start();
}

ModalWatcher::~ModalWatcher() {
    m_timer.stop();
}

QString MessageBoxText(QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    return box ? box->text() : QString();
}

void CloseMessageBox(QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->reject();
    }
}

void ClickControl(QWidget* window, int id) {
    if (auto* button = qobject_cast<QAbstractButton*>(platform::FindControl(window, id)))
        button->click();
}

void SetCheck(QWidget* window, int id, bool checked) {
    auto* box = qobject_cast<QAbstractButton*>(platform::FindControl(window, id));
    // A click toggles the box, so it is made only when the state differs.
    if (box && box->isChecked() != checked)
        box->click();
}

bool WaitFor(const std::function<bool()>& predicate, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    // The predicate is tested before the deadline, so it is asked at least once, even with a
    // timeout of 0, and once more after the last round of events.
    while (!predicate()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns early when nothing is pending; the short sleep keeps the loop from
        // spinning.
        QThread::msleep(2);
    }
    return true;
}

QStringList FilesUnder(const QString& folder) {
    QStringList files;
    if (folder.isEmpty())
        return files;
    // Hidden adds dot files, and System adds entries such as broken links, pipes and sockets,
    // which Files alone would leave out.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    return files;
}

} // namespace testing_support
