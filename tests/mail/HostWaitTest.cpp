// The host's side of a hand-off whose mail program stays in the foreground: its event loop keeps
// running, the call returns within the bound, and no copy of the host and no zombie is left.
#include "mail/DesktopMail.h"
#include "ostrel/ostrel.h"
#include "platform/mapi/MapiSendMail.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPaintEvent>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <unistd.h>

using mail_testing::DesktopMail;

namespace {

class CountingWindow : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

// Other processes whose command line is this process's own: copies of it.
QStringList CopiesOfThisProcess() {
    QByteArray table;
    testing_support::RunProgram("ps", {"-e", "-o", "pid=", "-o", "args="}, &table);
    const QByteArray self = QByteArray::number(::getpid());
    QByteArray ownArgs;
    QList<QPair<QByteArray, QByteArray>> processes;
    for (const QByteArray& line : table.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        const qsizetype space = trimmed.indexOf(' ');
        if (space < 0)
            continue;
        const QByteArray pid = trimmed.left(space);
        const QByteArray args = trimmed.mid(space + 1).trimmed();
        if (pid == self)
            ownArgs = args;
        else
            processes.append({pid, args});
    }
    QStringList copies;
    for (const auto& [pid, args] : processes) {
        if (!ownArgs.isEmpty() && args == ownArgs)
            copies.append(QString::fromUtf8(pid + ' ' + args));
    }
    if (ownArgs.isEmpty())
        copies.append("ps did not list this process");
    return copies;
}

} // namespace

TEST(HostWaitTest, AMailProgramInTheForegroundNeitherFreezesTheHostNorKeepsACopyOfIt) {
    DesktopMail desktop(DesktopMail::Thunderbird);
    desktop.Hold(); // as thunderbird -compose does when it was not running: 30 s here
    const QString file = desktop.WorkDir() + "/notes.txt";
    testing_support::WriteFile(file, "notes");
    const std::u16string path = file.toStdU16String();
    const char16_t* paths[] = {path.c_str()};
    const OstrelPathList list{1, paths};

    CountingWindow window;
    window.resize(120, 80);
    window.show();
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        window.update();
    });
    timer.start(50);
    QStringList shown;
    testing_support::ModalWatcher watcher([&shown](QWidget* modal) {
        shown.append(testing_support::MessageBoxText(modal));
        testing_support::CloseMessageBox(modal);
    });
    QElapsedTimer clock;
    clock.start();
    ticks = 0;
    window.paints = 0;

    EXPECT_EQ(SendPicByEmail(&list), 1);
    const qint64 elapsed = clock.elapsed();
    timer.stop();

    EXPECT_TRUE(shown.isEmpty()) << shown.join('|').toStdString();
    // The mail program holds the hand-off for 30 s; the host waits the bound, no longer.
    EXPECT_LT(elapsed, platform::mapi::HandOffWaitFor(1).count() + 5000);
    EXPECT_GE(ticks, 5) << "the host's timer did not fire while it waited";
    EXPECT_GE(window.paints, 2) << "the host's window did not repaint while it waited";
    ASSERT_TRUE(testing_support::WaitFor([&] { return desktop.Ran(); }, 30000));
    EXPECT_EQ(desktop.Attachments(), QStringList{file});
    EXPECT_FALSE(desktop.Done());
    EXPECT_FALSE(mail_testing::HasChildProcesses());
    EXPECT_EQ(CopiesOfThisProcess(), QStringList{});

    desktop.Release();
    ASSERT_TRUE(testing_support::WaitFor([&] { return desktop.Done(); }, 30000));
    EXPECT_FALSE(mail_testing::HasChildProcesses());
}
