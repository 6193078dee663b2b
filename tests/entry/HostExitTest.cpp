// A host that is no Qt application ends cleanly however it leaves: unloading the module first,
// returning from main with the module loaded, or calling exit().
#include "tests/mail/MailRecorder.h"
#include "tests/pixkit/TestPictures.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

struct Leaving {
    // Goes to the host after --leave= and also becomes the test's name suffix, so it must be
    // unique and made of letters, digits or underscores.
    const char* how;
    // Looked for as a substring anywhere in the output, not compared with the final line.
    const char* lastLine; // what the host prints last before it ends
};

// GoogleTest finds this by argument-dependent lookup and would otherwise print the struct as raw
// bytes.
void PrintTo(const Leaving& leaving, std::ostream* out) {
    *out << leaving.how;
}

class HostExitTest : public testing::TestWithParam<Leaving> {};

// One run per way of leaving: the host gets two real files, its dialog is answered through the
// environment, and the recorder shows what was mailed.
TEST_P(HostExitTest, TheDialogRunsTheMailGoesAndTheHostEndsWithZero) {
    mail_testing::MailRecorder recorder;
    const QString photo = recorder.WorkDir() + "/garden.png";
    const QString notes = recorder.WorkDir() + "/notes.txt";
    pixkit_testing::WritePicture(photo, 800, 600, {40, 160, 60});
    testing_support::WriteFile(notes, "plain text\n");

    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("LD_PRELOAD", OSTREL_AUTOANSWER_LIB);
    env.insert("OSTREL_AUTOANSWER", "101=click 1");
    host.setProcessEnvironment(env);
    host.setProcessChannelMode(QProcess::MergedChannels);
    host.start(OSTREL_PLAIN_HOST, {QStringLiteral("--leave=") + GetParam().how,
                                   QStringLiteral(OSTREL_OUT_DIR "/libOstrel.so.1"), photo, notes});
    // A host that hangs while ending fails here after a minute instead of blocking the test run.
    ASSERT_TRUE(host.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(host.readAll());

    // Checked apart from the code, since Qt's exit code means nothing after a crash, and a crash
    // during unloading is just what could happen here.
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(host.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("MODAL dlg101")) << output.toStdString();
    EXPECT_TRUE(output.contains(GetParam().lastLine)) << output.toStdString();
    // Compares whole lists, so a missing, extra or reordered attachment fails.
    EXPECT_EQ(recorder.Attachments(), (QStringList{photo, notes}));
}

INSTANTIATE_TEST_SUITE_P(EveryWayOut, HostExitTest,
                         testing::Values(Leaving{"dlclose", "after unloading 0; module unloaded"},
                                         Leaving{"return", "answered 1 1"},
                                         Leaving{"exit", "answered 1 1"}),
                         [](const testing::TestParamInfo<Leaving>& info) {
                             return std::string(info.param.how);
                         });

} // namespace
