// AVI files whose headers ask for absurd work, handed to the real host program: its options
// dialog opens with Compress ticked, the size trials run on them as the dialog opens, and the
// message goes. The host process, measured from outside, stays small and ends in good time: the
// trials read the files through the AVI splitter's checks, which refuse them before anything
// is allocated for what they claim.
#include "tests/mail/MailRecorder.h"
#include "tests/mail/ScopedMailLimit.h"
#include "tests/media/AviFixtures.h"

#include <QProcessEnvironment>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr long kPeakLimitKb = 200 * 1024;
constexpr int kTimeoutMs = 60000;

struct HostRun {
    bool bEnded = false; // within the time
    int status = -1;
    long peakKb = 0; // the host's largest resident size
};

// Runs ostrel-send on the files with its modal windows answered: the options dialog (101) gets
// Compress videos (1002) ticked and OK (1).
HostRun RunHost(const QStringList& files) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("LD_PRELOAD", OSTREL_AUTOANSWER_LIB);
    env.insert("OSTREL_AUTOANSWER", "101=check 1002;click 1");
    std::vector<QByteArray> strings;
    strings.push_back(QByteArrayLiteral(OSTREL_OUT_DIR "/ostrel-send"));
    for (const QString& file : files)
        strings.push_back(QFile::encodeName(file));
    const size_t argc = strings.size();
    for (const QString& entry : env.toStringList())
        strings.push_back(entry.toLocal8Bit());
    std::vector<char*> argv, envp;
    for (size_t i = 0; i < strings.size(); ++i)
        (i < argc ? argv : envp).push_back(strings[i].data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    HostRun run;
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        return run;
    rusage usage{};
    for (int waited = 0;; waited += 20) {
        const pid_t done = wait4(pid, &run.status, WNOHANG, &usage);
        if (done == pid) {
            run.bEnded = true;
            break;
        }
        if (done < 0 || waited >= kTimeoutMs) {
            kill(pid, SIGKILL);
            wait4(pid, &run.status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run.peakKb = usage.ru_maxrss;
    return run;
}

TEST(CraftedVideosTest, TheDialogsTrialsOnCraftedAvisStaySmallAndTheMessageGoes) {
    mail_testing::MailRecorder recorder;
    const mail_testing::ScopedMailLimit noLimit("0");
    const QList<avi_fixtures::CraftedClip> clips =
        avi_fixtures::MakeCraftedClips(recorder.WorkDir());
    ASSERT_FALSE(clips.isEmpty());
    // The same host on a sound clip: what it needs by itself.
    const QString plain = recorder.WorkDir() + "/plain.avi";
    ASSERT_TRUE(avi_fixtures::MakeClip(plain));
    const HostRun baseline = RunHost({plain});
    ASSERT_TRUE(baseline.bEnded);
    std::printf("%-28s %10s\n", "file", "peak KB");
    std::printf("%-28s %10ld\n", "a sound clip", baseline.peakKb);
    for (const avi_fixtures::CraftedClip& clip : clips) {
        SCOPED_TRACE(clip.what);
        const qsizetype before = recorder.Messages().size();
        const HostRun run = RunHost({clip.path});
        std::printf("%-28s %10ld\n", clip.what, run.peakKb);
        ASSERT_TRUE(run.bEnded) << "the host did not end within " << kTimeoutMs << " ms";
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
        EXPECT_LT(run.peakKb, kPeakLimitKb);
        // The crafted file goes as it is.
        ASSERT_EQ(recorder.Messages().size(), before + 1);
        EXPECT_EQ(recorder.Messages().back().sizes,
                  std::vector<int64_t>{QFileInfo(clip.path).size()});
    }
}

} // namespace
