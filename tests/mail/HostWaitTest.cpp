// The host's side of a hand-off whose mail program stays in the foreground: its event loop keeps
// running, the call returns within the bound, and no copy of the host and no zombie is left.
#include "ostrel/ostrel.h"
#include "tests/mail/DesktopMail.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPaintEvent>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

using mail_testing::DesktopMail;

namespace {

class CountingWindow : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

// A mapping that every copy of this process image has and no other process: a copy made by fork
// keeps the parent's mappings, an exec drops them.
class ImageMark {
public:
    ImageMark() : m_name("ostrel-host-mark-" + QByteArray::number(::getpid())) {
        m_fd = ::memfd_create(m_name.constData(), MFD_CLOEXEC);
        if (m_fd >= 0 && ::ftruncate(m_fd, 4096) == 0)
            m_map = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
    }
    ~ImageMark() {
        if (m_map != MAP_FAILED)
            ::munmap(m_map, 4096);
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ImageMark(const ImageMark&) = delete;
    ImageMark& operator=(const ImageMark&) = delete;

    bool Made() const { return m_map != MAP_FAILED; }
    bool IsIn(const QByteArray& pid) const {
        QFile maps("/proc/" + QString::fromLatin1(pid) + "/maps");
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/memfd:" + m_name);
    }

private:
    QByteArray m_name;
    int m_fd = -1;
    void* m_map = MAP_FAILED;
};

// Other processes whose command line is this process's own and that hold its mark: copies of it
// (other instances of the same test program hold none).
QStringList CopiesOfThisProcess(const ImageMark& mark) {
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
        if (!ownArgs.isEmpty() && args == ownArgs && mark.IsIn(pid))
            copies.append(QString::fromUtf8(pid + ' ' + args));
    }
    if (ownArgs.isEmpty())
        copies.append("ps did not list this process");
    return copies;
}

} // namespace

TEST(HostWaitTest, AMailProgramInTheForegroundNeitherFreezesTheHostNorKeepsACopyOfIt) {
    const ImageMark mark;
    ASSERT_TRUE(mark.Made());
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
    // The mail program holds the hand-off for 30 s; the host waits the bound its developers were
    // promised, 5 s and 20 ms for the one attachment, and no longer (the margin covers the
    // handler query, tens of milliseconds, and a loaded machine).
    constexpr qint64 kPromisedWaitMs = 5000 + 20;
    EXPECT_GE(elapsed, kPromisedWaitMs);
    EXPECT_LT(elapsed, kPromisedWaitMs + 2500);
    EXPECT_GE(ticks, 5) << "the host's timer did not fire while it waited";
    EXPECT_GE(window.paints, 2) << "the host's window did not repaint while it waited";
    ASSERT_TRUE(testing_support::WaitFor([&] { return desktop.Ran(); }, 30000));
    EXPECT_EQ(desktop.Attachments(), QStringList{file});
    EXPECT_FALSE(desktop.Done());
    EXPECT_FALSE(mail_testing::HasChildProcesses());
    EXPECT_EQ(CopiesOfThisProcess(mark), QStringList{});

    desktop.Release();
    ASSERT_TRUE(testing_support::WaitFor([&] { return desktop.Done(); }, 30000));
    EXPECT_FALSE(mail_testing::HasChildProcesses());
}
