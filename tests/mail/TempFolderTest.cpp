// The private temporary folder over time: what killed calls leave goes at the next call, and the
// outbox stays bounded.
#include "platform/base/TempFolder.h"
#include "platform/base/PathText.h"
#include "platform/mapi/Outbox.h"
#include "tests/mail/MailRecorder.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using mail_testing::MailRecorder;

namespace {

void Age(const QString& path, int days) {
    const time_t then = ::time(nullptr) - days * 24 * 3600;
    const struct timespec times[2] = {{then, 0}, {then, 0}};
    ASSERT_EQ(
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// A call in a child process that reserves copies, writes part of one, and is killed with SIGKILL
// halfway, as a host killed during a resize or a transcode is. Answers the child's call folder.
QString KilledCall() {
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        platform::CallTempFolder folder;
        const QString a = folder.NewCopyPath("v30.avi");
        folder.NewCopyPath("p1.jpg");
        QFile partial(platform::FolderWithSlashOf(a) + ".v30.avi.partial-KKoDFR");
        partial.open(QIODevice::WriteOnly);
        partial.write(QByteArray(4096, 'x'));
        partial.close();
        const QByteArray path = QFile::encodeName(folder.Folder()) + '\n';
        [[maybe_unused]] const ssize_t put = ::write(ready[1], path.constData(), path.size());
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char buffer[4096] = {};
    const ssize_t got = ::read(ready[0], buffer, sizeof buffer - 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    return got > 0 ? QFile::decodeName(QByteArray(buffer, int(got)).trimmed()) : QString();
}

} // namespace

TEST(TempFolderTest, WhatAKilledCallLeftIsRemovedByTheNextCallAndALiveCallIsNot) {
    MailRecorder recorder;
    const QString killed = KilledCall();
    ASSERT_FALSE(killed.isEmpty());
    ASSERT_EQ(QDir(killed).entryList(QDir::Files | QDir::Hidden).size(), 3);
    platform::CallTempFolder live;
    const QString liveCopy = live.NewCopyPath("kept.jpg");
    ASSERT_FALSE(liveCopy.isEmpty());
    // The killed call's folder went when the live call made its own.
    EXPECT_FALSE(QFileInfo::exists(killed));

    // A second live call, in this same process, leaves the first one's folder alone.
    const QString again = KilledCall();
    platform::CallTempFolder next;
    ASSERT_FALSE(next.NewCopyPath("x.jpg").isEmpty());
    EXPECT_TRUE(QFile::exists(liveCopy));
    EXPECT_FALSE(QFileInfo::exists(again));

    // The module's start removes them too, without any send.
    const QString third = KilledCall();
    platform::RemoveAbandonedCalls();
    EXPECT_FALSE(QFileInfo::exists(third));
    EXPECT_TRUE(QFile::exists(liveCopy));
}

// However deep an old entry is, and whatever its mode, it goes when it expires.
TEST(TempFolderTest, AnExpiredOutboxEntryGoesHoweverDeepOrLockedUp) {
    MailRecorder recorder;
    const QString root = platform::PrivateTempRoot();
    ASSERT_FALSE(root.isEmpty());
    const QString outbox = root + "/outbox";
    ASSERT_TRUE(QDir().mkpath(outbox));
    ::chmod(QFile::encodeName(outbox).constData(), 0700);
    QString deep = outbox + "/deep";
    for (int level = 0; level < 40; ++level)
        deep += "/d";
    testing_support::WriteFile(deep + "/a.jpg", "deep");
    Age(outbox + "/deep", 4);
    testing_support::WriteFile(outbox + "/locked/b.jpg", "locked");
    ::chmod(QFile::encodeName(outbox + "/locked").constData(), 0);
    Age(outbox + "/locked", 4);
    testing_support::WriteFile(outbox + "/young/c.jpg", "young");

    platform::mapi::PurgeOutbox();
    EXPECT_EQ(mail_testing::EntriesBelow(outbox), QStringList({"young", "young/c.jpg"}));
}

// A send that lacks space gets it from the oldest entries whose hand-off is over; an entry whose
// runner still waits for its mail program stays.
TEST(TempFolderTest, MakingRoomRemovesTheOldestEntriesWhoseHandOffIsOver) {
    MailRecorder recorder;
    const QString root = platform::PrivateTempRoot();
    ASSERT_FALSE(root.isEmpty());
    platform::mapi::Outbox outbox(root);
    for (const char* name : {"1-1-aaaaaa", "1-1-bbbbbb"}) {
        testing_support::WriteFile(root + "/outbox/" + name + "/old.jpg", QByteArray(1000, 'o'));
        Age(root + "/outbox/" + name, 1);
    }
    const QString source = recorder.WorkDir() + "/own.jpg";
    testing_support::WriteFile(source, "own");
    const QString waited = outbox.AddReference(source, "own.jpg");
    ASSERT_FALSE(waited.isEmpty());
    // A runner that waits for a mail program still open, as after a real hand-off.
    ASSERT_EQ(std::system(OSTREL_OUT_DIR "/ostrel-handoff /bin/sleep sleep 5 >/dev/null 2>&1"), 0);

    // Room that is there already costs nothing.
    EXPECT_TRUE(outbox.MakeRoom(1));
    EXPECT_EQ(QDir(root + "/outbox").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 3);
    // Room that cannot be had takes what may go, and no more.
    EXPECT_FALSE(outbox.MakeRoom(int64_t(1) << 62));
    EXPECT_EQ(QDir(root + "/outbox").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    EXPECT_TRUE(QFile::exists(waited));
}

// When the usual name is taken, a folder named like a fallback root is used only when it is a
// private folder of ours: a link or a file under that name, planted by anyone, is passed over.
TEST(TempFolderTest, AFallbackRootIsUsedOnlyWhenItIsAPrivateFolderOfOurs) {
    MailRecorder recorder;
    const QString elsewhere = recorder.Dir() + "/elsewhere";
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ::chmod(QFile::encodeName(elsewhere).constData(), 0700);
    ASSERT_TRUE(QFile::link(elsewhere, recorder.PrivateRoot())); // the usual name taken
    const QString planted = recorder.PrivateRoot() + "-aaaaaa";
    ASSERT_TRUE(QFile::link(elsewhere, planted));
    testing_support::WriteFile(recorder.PrivateRoot() + "-bbbbbb", "not a folder");

    const QString root = platform::PrivateTempRoot();
    ASSERT_FALSE(root.isEmpty());
    EXPECT_NE(root, planted);
    EXPECT_NE(root, recorder.PrivateRoot() + "-bbbbbb");
    EXPECT_TRUE(root.startsWith(recorder.PrivateRoot() + '-')) << root.toStdString();
    const QFileInfo made(root);
    EXPECT_TRUE(made.isDir() && !made.isSymLink()) << root.toStdString();
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    // And the folder made then is found again by the next call.
    EXPECT_EQ(platform::PrivateTempRoot(), root);
}
