// The hand-off layer over the real xdg-email: what reaches the mail program, how outcomes map,
// the bounded wait, and the outbox.
#include "platform/base/ArgumentVector.h"
#include "platform/base/TempFolder.h"
#include "platform/mapi/MapiSendMail.h"
#include "platform/mapi/SpawnSetup.h"
#include "tests/mail/MailRecorder.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using mail_testing::MailRecorder;
using platform::mapi::SendMail;
using platform::mapi::SendMailResult;

namespace {

// Returns the path so that a file can be made and named in one expression. Some tests pass a path
// whose folder does not exist yet, such as victims/kept.txt, and rely on WriteFile to make it.
QString Make(const QString& path, const QByteArray& bytes) {
    testing_support::WriteFile(path, bytes);
    return path;
}

// Sets both access and modification time; 4 days put them back by 345600 seconds. A link is aged
// itself, not its target. Call it after the last entry is put into a folder, because adding one
// renews the folder's time.
void Age(const QString& path, int days) {
    const timespec old{::time(nullptr) - days * 24 * 3600, 0};
    const timespec times[2] = {old, old};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}

} // namespace

TEST(HandOffTest, AwkwardFileNamesReachTheMailProgramIntactAndRunNothing) {
    MailRecorder recorder;
    // In the C locale xdg-email would convert the names from ASCII unless told they are bytes.
    const mail_testing::ScopedEnv cLocale("LC_ALL", "C");
    // The names try word splitting, quoting, command substitution, option parsing, non-ASCII bytes
    // and the mailto syntax. The last one, passed on unescaped, would have its %25 decoded to %
    // and its & start a second attach field.
    const QStringList names = {"two  spaces.txt",     "quote's \"double\".txt", "$(touch x).txt",
                               "`touch y`;z.txt",     "-leading-dash.txt",      "--help",
                               "Grüße фото 写真.txt", "100%25 &attach=x.txt"};
    QStringList paths;
    for (const QString& name : names)
        paths.append(Make(recorder.WorkDir() + '/' + name, name.toUtf8()));
    // A relative name with a leading dash as the caller may give it: not an option either.
    paths.append("-leading-dash.txt");

    ASSERT_EQ(SendMail(paths), SendMailResult::Success);
    QStringList expected = paths;
    // The relative name comes back absolute, resolved against the work folder.
    expected.last() = recorder.WorkDir() + "/-leading-dash.txt";
    EXPECT_EQ(recorder.Attachments(), expected);
    // Runs over names, not paths: the extra relative entry at the end is the same file as the
    // fifth name.
    for (int k = 0; k < names.size(); ++k)
        EXPECT_EQ(recorder.SeenBytes(k), names[k].toUtf8()) << names[k].toStdString();
    // Had a shell run the names as commands, their touch would have left x and y in the current
    // folder.
    EXPECT_FALSE(QFile::exists(recorder.WorkDir() + "/x"));
    EXPECT_FALSE(QFile::exists(recorder.WorkDir() + "/y"));
    // These names go as they are, so the send has no reason to leave anything in the temporary
    // folder.
    EXPECT_TRUE(mail_testing::EntriesBelow(recorder.TempDir()).isEmpty());
}

TEST(HandOffTest, NamesXdgEmailWouldChangeGoAsOutboxReferencesWithAPlainName) {
    MailRecorder recorder;
    // This name holds a backslash followed by the letter n; the next one holds a real line break.
    // Each of the two awkward characters becomes one underscore, so the n survives in
    // back_nslash.txt.
    const QString backslash = Make(recorder.WorkDir() + "/back\\nslash.txt", "one");
    const QString newline = Make(recorder.WorkDir() + "/new\nline.txt", "two");

    ASSERT_EQ(SendMail({backslash, newline}), SendMailResult::Success);
    const QStringList seen = recorder.Attachments();
    ASSERT_EQ(seen.size(), 2);
    // The folder between outbox and file name is not fixed, so only both ends of the path are
    // checked.
    EXPECT_TRUE(seen[0].startsWith(recorder.PrivateRoot() + "/outbox/"));
    EXPECT_TRUE(seen[0].endsWith("/back_nslash.txt"));
    EXPECT_TRUE(seen[1].endsWith("/new_line.txt"));
    EXPECT_EQ(recorder.SeenBytes(0), "one");
    EXPECT_EQ(recorder.SeenBytes(1), "two");
}

TEST(HandOffTest, NoAttachmentGivesAnEmptyMessage) {
    MailRecorder recorder;
    ASSERT_EQ(SendMail({}), SendMailResult::Success);
    // An empty attachment list alone would also be seen if the program had never started.
    EXPECT_TRUE(recorder.Ran());
    EXPECT_TRUE(recorder.Attachments().isEmpty());
}

TEST(HandOffTest, OutcomesMapFromXdgEmailsExitStatus) {
    struct Case {
        const char* what;
        int fakeXdgStatus; // -1: the real xdg-email
        // Matters only where the real xdg-email runs, since a fake one ends with its own status
        // without regard to the mail program.
        int mailerStatus;
        bool hideXdgEmail;
        bool noMailProgram; // no MAILER, no mailto handler: the real xdg-email would exit 4
        SendMailResult expected;
    };
    // Status 4 alone does not decide the result: a failing mail program is a Failure, while a
    // desktop with no mail program set up has to come out as NoSendEntry.
    const Case cases[] = {
        {"handed on", -1, 0, false, false, SendMailResult::Success},
        {"mail program fails (xdg-email 4)", -1, 1, false, false, SendMailResult::Failure},
        {"no method (3)", 3, 0, false, false, SendMailResult::NoSendEntry},
        {"operation failed (4)", 4, 0, false, false, SendMailResult::Failure},
        {"file missing (2)", 2, 0, false, false, SendMailResult::Failure},
        {"not on PATH", -1, 0, true, false, SendMailResult::LibraryMissing},
        {"no mail program set up", -1, 0, false, true, SendMailResult::NoSendEntry},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh recorder, so that a fake or hidden xdg-email does not carry over
        // into the next one.
        MailRecorder recorder;
        recorder.SetExitCode(c.mailerStatus);
        if (c.fakeXdgStatus >= 0)
            recorder.PutFakeXdgEmailFirst(c.fakeXdgStatus);
        if (c.hideXdgEmail)
            recorder.HideXdgEmail();
        if (c.noMailProgram)
            recorder.NoMailProgram();
        const QString file = Make(recorder.WorkDir() + "/a.txt", "a");
        EXPECT_EQ(SendMail({file}), c.expected) << c.what;
    }
}

TEST(HandOffTest, AMailProgramThatStaysIsLeftRunningAndLeavesNoZombie) {
    MailRecorder recorder;
    recorder.Hold();
    const QString file = Make(recorder.WorkDir() + "/a.txt", "a");

    // The program is held far beyond the 300 ms, so the wait runs out. That counts as Success,
    // because a mail window left open is the normal case.
    ASSERT_EQ(SendMail({file}, std::chrono::milliseconds(300)), SendMailResult::Success);
    // Whatever SendMail started directly must be reaped by now, though the mail program is still
    // open.
    EXPECT_FALSE(mail_testing::HasChildProcesses());
    // The send may return before the program has written its records, hence the separate, generous
    // wait.
    ASSERT_TRUE(testing_support::WaitFor([&] { return recorder.Ran(); }, 30000));
    EXPECT_FALSE(recorder.Done());
    // Signal 0 is not delivered; kill only reports whether the process exists.
    EXPECT_EQ(::kill(static_cast<pid_t>(recorder.Pid()), 0), 0) << "the mail program was ended";

    recorder.Release();
    ASSERT_TRUE(testing_support::WaitFor([&] { return recorder.Done(); }, 30000));
    // Checked again after the program's end: had it been a child of this process, it would now be
    // left as a zombie.
    EXPECT_FALSE(mail_testing::HasChildProcesses());
}

// A host whose output is a pipe (out=$(ostrel-send ...), ... | cat) sees it close when the host
// ends, while the mail program stays open: it holds none of the host's descriptors.
TEST(HandOffTest, TheHostsOutputClosesWhileTheMailProgramRunsOn) {
    MailRecorder recorder;
    recorder.Hold();
    const QString file = Make(recorder.WorkDir() + "/a.txt", "a");
    int pipeFds[2];
    // With O_CLOEXEC the two original descriptors close on exec. The copies dup2 puts on 0, 1 and
    // 2 do not carry the flag, so those are what a started program could inherit.
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    // Text still buffered would otherwise be written into the pipe later and be read as output of
    // the mail program.
    std::fflush(stdout);
    std::fflush(stderr);
    const int savedOut = ::dup(STDOUT_FILENO);
    const int savedErr = ::dup(STDERR_FILENO);
    const int savedIn = ::dup(STDIN_FILENO);
    ::dup2(pipeFds[1], STDOUT_FILENO);
    ::dup2(pipeFds[1], STDERR_FILENO);
    ::dup2(pipeFds[0], STDIN_FILENO);
    // The result is only stored here. An assertion at this point would print into the pipe, and a
    // fatal one would leave the test without its own streams.
    const SendMailResult result = SendMail({file}, std::chrono::milliseconds(300));
    // The host ends: its descriptors go.
    ::dup2(savedOut, STDOUT_FILENO);
    ::dup2(savedErr, STDERR_FILENO);
    ::dup2(savedIn, STDIN_FILENO);
    // The pipe reports its end only when every write end is closed, so this process has to give up
    // its own first.
    for (const int fd : {savedOut, savedErr, savedIn, pipeFds[1]})
        ::close(fd);
    ASSERT_EQ(result, SendMailResult::Success);
    // The program must be running before the pipe is examined, or the check would prove nothing.
    ASSERT_TRUE(testing_support::WaitFor([&] { return recorder.Ran(); }, 30000));

    // When the last writer is gone, poll returns 1 at once with a hang-up, which it reports
    // without being asked. If a process still holds the write end, it returns 0 after 5 seconds.
    pollfd end{pipeFds[0], POLLIN, 0};
    ASSERT_EQ(::poll(&end, 1, 5000), 1) << "a process still holds the host's output";
    char byte;
    // A read of 0 bytes is the end of the pipe; 1 would mean that something had been written into
    // it.
    EXPECT_EQ(::read(pipeFds[0], &byte, 1), 0);
    ::close(pipeFds[0]);
    // Shows that the pipe ended although the program lives on, not because it had ended too.
    EXPECT_FALSE(recorder.Done()) << "the mail program ended before the pipe was checked";
    EXPECT_EQ(::kill(static_cast<pid_t>(recorder.Pid()), 0), 0);
    recorder.Release();
    EXPECT_TRUE(testing_support::WaitFor([&] { return recorder.Done(); }, 30000));
}

// The runner the host starts ends at once and is reaped at once: no zombie of the host while
// it waits for the mail program.
TEST(HandOffTest, TheRunnerIsNoZombieOfTheHostDuringTheWait) {
    MailRecorder recorder;
    recorder.Hold();
    const QString file = Make(recorder.WorkDir() + "/a.txt", "a");
    // Stays empty if the timer never fires, which a plain bool could not tell from "no child".
    std::optional<bool> childDuringWait;
    // Fires halfway through the 3000 ms wait, and only if SendMail runs an event loop meanwhile.
    QTimer::singleShot(1500, [&] { childDuringWait = mail_testing::HasChildProcesses(); });

    ASSERT_EQ(SendMail({file}, std::chrono::milliseconds(3000)), SendMailResult::Success);
    recorder.Release();
    EXPECT_TRUE(testing_support::WaitFor([&] { return recorder.Done(); }, 30000));
    ASSERT_TRUE(childDuringWait.has_value()) << "the wait ran no event loop";
    EXPECT_FALSE(*childDuringWait);
}

// A process whose descriptors could not be set up as asked is not started at all, so a failed
// set-up is never reported as a started mail program, nor runs one with the host's descriptors.
TEST(HandOffTest, ASpawnWhoseSetUpFailedStartsNothing) {
    MailRecorder recorder;
    const QString marker = recorder.Dir() + "/ran";
    const platform::ArgumentVector argv(
        QList<QByteArray>{"/bin/sh", "-c", "touch '" + QFile::encodeName(marker) + "'"});
    {
        platform::mapi::SpawnSetup setup;
        setup.Dup(-1, 5); // no descriptor -1: posix_spawn_file_actions_adddup2 refuses it
        // The refused step is reported by Spawn and not by Dup, so a caller has to check just this
        // one result.
        EXPECT_EQ(setup.Spawn("/bin/sh", argv.Get()), -1);
    }
    platform::mapi::SpawnSetup working;
    const pid_t pid = working.Spawn("/bin/sh", argv.Get());
    // Must be fatal: waitpid with -1 would wait for any child instead of this one.
    ASSERT_GT(pid, 0);
    int status = 0;
    // Reaps the shell and also makes sure that its touch is over before the marker is looked for.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(QFile::exists(marker)) << "the same set-up without the failed step starts it";
}

TEST(HandOffTest, CopiesInThePrivateFolderGoAsOutboxReferencesThatOutliveThem) {
    MailRecorder recorder;
    platform::CallTempFolder folder;
    // Two copies ask for the same name and have to get different paths, as the second file would
    // otherwise overwrite the first.
    const QString first = folder.NewCopyPath("same.txt");
    const QString second = folder.NewCopyPath("same.txt");
    Make(first, "first");
    Make(second, "second");
    const QString outside = Make(recorder.WorkDir() + "/outside.txt", "outside");

    ASSERT_EQ(SendMail({first, second, outside}), SendMailResult::Success);
    const QStringList seen = recorder.Attachments();
    ASSERT_EQ(seen.size(), 3);
    // Only the two private copies go through the outbox, each still under its plain name. The file
    // outside is attached by its own path.
    for (int k = 0; k < 2; ++k) {
        EXPECT_TRUE(seen[k].startsWith(recorder.PrivateRoot() + "/outbox/"));
        EXPECT_TRUE(seen[k].endsWith("/same.txt"));
    }
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_EQ(seen[2], outside);

    // With both copies deleted, the reference must still open and give the bytes of its own copy,
    // because a mail program may read it long after the call.
    ASSERT_TRUE(folder.DeleteCopy(first, {}));
    ASSERT_TRUE(folder.DeleteCopy(second, {}));
    QFile reference(seen[1]);
    ASSERT_TRUE(reference.open(QIODevice::ReadOnly));
    EXPECT_EQ(reference.readAll(), "second");
}

TEST(HandOffTest, NothingHandedOnLeavesNoOutboxReference) {
    MailRecorder recorder;
    // The mail program fails, so nobody will read the reference made for the private copy, and it
    // has to go again before SendMail returns.
    recorder.SetExitCode(1);
    platform::CallTempFolder folder;
    const QString copy = Make(folder.NewCopyPath("a.txt"), "a");

    ASSERT_EQ(SendMail({copy}), SendMailResult::Failure);
    EXPECT_TRUE(mail_testing::EntriesBelow(recorder.PrivateRoot() + "/outbox").isEmpty());
}

TEST(HandOffTest, PurgeRemovesOldEntriesOnlyAndNeverFollowsALink) {
    MailRecorder recorder;
    const QString outbox = recorder.PrivateRoot() + "/outbox";
    // Asks the tested code for the private folder first, so that mkpath has only the outbox left
    // to create.
    ASSERT_FALSE(platform::PrivateTempRoot().isEmpty());
    ASSERT_TRUE(QDir().mkpath(outbox));
    // mkpath leaves the mode to the umask; this narrows it to the owner alone.
    QFile::setPermissions(outbox, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString victims = recorder.Dir() + "/victims";
    Make(victims + "/kept.txt", "mine");

    // Ages of 4 and 2 days lie on either side of the purge limit, so the test does not depend on
    // its exact value.
    Make(outbox + "/old/a.jpg", "old");
    Age(outbox + "/old", 4);
    Make(outbox + "/young/b.jpg", "young");
    Age(outbox + "/young", 2);
    // An old folder that holds links: clearing it must remove the links and leave the file and
    // folder they point to.
    QDir().mkpath(outbox + "/oldlinks");
    QFile::link(victims + "/kept.txt", outbox + "/oldlinks/file");
    QFile::link(victims, outbox + "/oldlinks/folder");
    Age(outbox + "/oldlinks", 4);
    // Here the outbox entry itself is a link. It is old by its own time, so it has to be removed
    // without a step into victims.
    QFile::link(victims, outbox + "/oldfolderlink");
    Age(outbox + "/oldfolderlink", 4);

    // Even a send without attachments purges the outbox.
    ASSERT_EQ(SendMail({}), SendMailResult::Success);
    // The listing names folders as well as files, so it would also show an emptied folder left
    // behind.
    EXPECT_EQ(mail_testing::EntriesBelow(outbox), QStringList({"young", "young/b.jpg"}));
    EXPECT_EQ(mail_testing::EntriesBelow(victims), QStringList({"kept.txt"}));
}

TEST(HandOffTest, APlantedLinkIsNeverUsedForTheOutbox) {
    struct Case {
        const char* what;
        bool linkRoot; // else the outbox inside a good private folder
    };
    for (const Case c : {Case{"private folder", true}, Case{"outbox", false}}) {
        MailRecorder recorder;
        // Gets owner-only rights just below, so that being reached through a link is the only
        // thing that can count against it.
        const QString elsewhere = recorder.Dir() + "/elsewhere";
        QDir().mkpath(elsewhere);
        ::chmod(QFile::encodeName(elsewhere).constData(), 0700);
        QString file;
        if (c.linkRoot) {
            // QFile::link does not replace an existing entry, so the private folder must not have
            // been created before this.
            ASSERT_TRUE(QFile::link(elsewhere, recorder.PrivateRoot()));
            // A file that seems to lie in the private folder.
            file = Make(recorder.PrivateRoot() + "/a.txt", "a");
        } else {
            ASSERT_FALSE(platform::PrivateTempRoot().isEmpty());
            ASSERT_TRUE(QFile::link(elsewhere, recorder.PrivateRoot() + "/outbox"));
            // This object ends with the block, before the mail is sent; the test relies on the
            // copy staying on disk.
            platform::CallTempFolder folder;
            file = Make(folder.NewCopyPath("a.txt"), "a");
        }
        // Taken after the file is made, because in the first case a.txt is written through the
        // link and already lies in elsewhere.
        const QStringList before = mail_testing::EntriesBelow(elsewhere);

        ASSERT_EQ(SendMail({file}), SendMailResult::Success) << c.what;
        // The send still succeeds, with the file attached by its real path instead of a reference:
        // in the first case elsewhere/a.txt.
        EXPECT_EQ(recorder.Attachments(), QStringList{QFileInfo(file).canonicalFilePath()})
            << c.what;
        EXPECT_EQ(mail_testing::EntriesBelow(elsewhere), before) << c.what;
    }
}

TEST(HandOffTest, TheOutcomeIsSeenAlsoWhenTheHostIgnoresChildSignals) {
    MailRecorder recorder;
    recorder.SetExitCode(1);
    const QString file = Make(recorder.WorkDir() + "/a.txt", "a");
    struct sigaction ignore {
    }, previous{};
    // While SIGCHLD is ignored, the kernel discards the status of ended children and waitpid fails
    // with ECHILD, so a plain wait could not learn that the mail program failed.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &previous), 0);
    // Kept until the old handler is back, so that the checks run with normal child handling.
    const SendMailResult result = SendMail({file});
    ::sigaction(SIGCHLD, &previous, nullptr);
    EXPECT_EQ(result, SendMailResult::Failure);
    EXPECT_TRUE(recorder.Done());
}

// A link goes under the name the user selected, not its target's, with its target's bytes.
TEST(HandOffTest, ALinkIsAttachedUnderItsOwnName) {
    MailRecorder recorder;
    // The target lies outside the work folder and has no extension, so that its name and the
    // link's can be told apart.
    const QString target = Make(recorder.Dir() + "/elsewhere/passwd", "root:x:0:0");
    const QString link = recorder.WorkDir() + "/passwd.jpg";
    ASSERT_TRUE(QFile::link(target, link));

    ASSERT_EQ(SendMail({link}), SendMailResult::Success);
    const QStringList seen = recorder.Attachments();
    ASSERT_EQ(seen.size(), 1);
    // Only the file name is fixed; the folder may be the outbox or the link's own.
    EXPECT_EQ(QFileInfo(seen[0]).fileName(), "passwd.jpg");
    EXPECT_EQ(recorder.SeenBytes(0), "root:x:0:0");
    // Nothing may be created next to the target either.
    EXPECT_EQ(mail_testing::EntriesBelow(recorder.Dir() + "/elsewhere"), QStringList{"passwd"});
}
