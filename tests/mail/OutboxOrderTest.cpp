// The outbox's clock: an entry stays its full three days, making room takes the oldest entries
// first, and an entry made shortly before a hand-off runner that still waits is that runner's.
#include "platform/mapi/Outbox.h"
#include "tests/mail/MailRecorder.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

// A private folder of the test's own. Below /dev/shm when it is there: a memory file system that
// other tests hardly write to, so its free space moves only with what this test does.
class PrivateRoot {
public:
    PrivateRoot()
        : m_dir(QDir("/dev/shm").isReadable() ? QStringLiteral("/dev/shm/ostrel-outbox-XXXXXX")
                                              : QDir::tempPath() + "/ostrel-outbox-XXXXXX") {
        ::chmod(QFile::encodeName(m_dir.path()).constData(), 0700);
        QDir().mkpath(Outbox());
        ::chmod(QFile::encodeName(Outbox()).constData(), 0700);
    }
    QString Path() const { return m_dir.path(); }
    QString Outbox() const { return m_dir.path() + "/outbox"; }

    // An entry holding bytes of data, last changed secondsAgo.
    void AddEntry(const QString& name, int64_t bytes, time_t secondsAgo) const {
        const QString folder = Outbox() + '/' + name;
        testing_support::WriteFile(folder + "/copy.jpg",
                                   QByteArray(static_cast<qsizetype>(bytes), 'x'));
        const time_t then = ::time(nullptr) - secondsAgo;
        const struct timespec times[2] = {{then, 0}, {then, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(folder).constData(), times, 0), 0);
    }
    QStringList Entries() const {
        return QDir(Outbox()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }
    int64_t FreeBytes() const {
        struct statvfs info {};
        if (::statvfs(QFile::encodeName(Path()).constData(), &info) != 0)
            return -1;
        return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
    }

private:
    QTemporaryDir m_dir;
};

constexpr time_t kHour = 3600;

} // namespace

// Three days, as the README promises the mail program.
TEST(OutboxOrderTest, AnEntryStaysItsThreeDaysAndGoesRightAfter) {
    const PrivateRoot root;
    constexpr time_t kThreeDays = 72 * kHour;
    root.AddEntry("1-1-young", 10, kThreeDays - kHour / 2);
    root.AddEntry("1-1-old", 10, kThreeDays + kHour / 2);
    platform::mapi::Outbox(root.Path()).Purge(platform::mapi::kOutboxKeep);
    EXPECT_EQ(root.Entries(), QStringList{"1-1-young"});
}

TEST(OutboxOrderTest, MakingRoomTakesTheOldestEntryFirstAndStopsWhenThereIsRoom) {
    const PrivateRoot root;
    constexpr int64_t kEntryBytes = 32 << 20;
    root.AddEntry("1-1-newer", kEntryBytes, 1 * kHour);
    root.AddEntry("1-1-older", kEntryBytes, 2 * kHour);
    root.AddEntry("1-1-newest", kEntryBytes, 60);
    // Half an entry more than is free: the oldest entry's room is enough.
    EXPECT_TRUE(platform::mapi::Outbox(root.Path()).MakeRoom(root.FreeBytes() + kEntryBytes / 2));
    EXPECT_EQ(root.Entries(), (QStringList{"1-1-newer", "1-1-newest"}));
}

TEST(OutboxOrderTest, AnEntryMadeShortlyBeforeAWaitingRunnerStays) {
    mail_testing::MailRecorder recorder; // the runner's environment
    const PrivateRoot root;
    root.AddEntry("1-1-handed", 10, 10); // made 10 s before the runner below starts
    root.AddEntry("1-1-done", 10, 5 * 60);
    // A runner that waits for a mail program still open, as after a real hand-off.
    ASSERT_EQ(std::system(OSTREL_OUT_DIR "/ostrel-handoff /bin/sleep sleep 5 >/dev/null 2>&1"), 0);
    EXPECT_FALSE(platform::mapi::Outbox(root.Path()).MakeRoom(int64_t(1) << 62));
    EXPECT_EQ(root.Entries(), QStringList{"1-1-handed"});
}
