// Without a window system to show windows on: ostrel-send says so and ends with its own status,
// and a host that calls the module is not taken down with it. Qt itself would abort.
#include <QProcess>
#include <gtest/gtest.h>

namespace {

const QString kOut = QStringLiteral(OSTREL_OUT_DIR);

// The defaults describe a run that did not finish. RunWithout returns them untouched after a
// timeout, so CrashExit makes the tests' ASSERT_EQ on NormalExit fail before the exit code or the
// output is looked at.
struct Ending {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString out;
    QStringList errorLines;
};

struct Display {
    const char* name;
    const char* value; // DISPLAY, or nullptr for none at all
};

// GoogleTest finds this overload by the type's namespace and prints a failing parameter by its
// name.
void PrintTo(const Display& display, std::ostream* out) {
    *out << display.name;
}

Ending RunWithout(const Display& display, const QString& program, const QStringList& arguments) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child would otherwise inherit the display settings of the session the tests run in. An
    // inherited QT_QPA_PLATFORM=offscreen, for one, would let Qt start without any window system
    // and the case would not arise.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
        env.remove(name);
    if (display.value)
        env.insert("DISPLAY", display.value);
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    Ending ending;
    if (!process.waitForFinished(30000)) {
        process.kill();
        // Waits for the killed child to be gone before the QProcess is destroyed at the return.
        process.waitForFinished();
        return ending;
    }
    ending.exitCode = process.exitCode();
    ending.status = process.exitStatus();
    ending.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    // The newline that ends the output would add an empty last entry, so empty parts are dropped:
    // "a\n" counts as one line.
    ending.errorLines =
        QString::fromLocal8Bit(process.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    return ending;
}

class NoDisplayTest : public testing::TestWithParam<Display> {};

TEST_P(NoDisplayTest, OstrelSendSaysSoInOneLineAndEndsWithThree) {
    const Ending ending = RunWithout(GetParam(), kOut + "/ostrel-send", {"/tmp/x.avi"});
    ASSERT_EQ(ending.status, QProcess::NormalExit);
    EXPECT_EQ(ending.exitCode, 3);
    ASSERT_EQ(ending.errorLines.size(), 1) << ending.errorLines.join('\n').toStdString();
    EXPECT_TRUE(ending.errorLines[0].startsWith("ostrel-send: no graphical display"))
        << ending.errorLines[0].toStdString();
}

TEST_P(NoDisplayTest, AHostThatCallsTheModuleGoesOn) {
    const Ending ending = RunWithout(GetParam(), OSTREL_PLAIN_HOST,
                                     {kOut + "/libOstrel.so.1", "/nonexistent/photo.jpg"});
    ASSERT_EQ(ending.status, QProcess::NormalExit) << ending.errorLines.join('\n').toStdString();
    EXPECT_EQ(ending.exitCode, 0);
    // The host prints the answer to the path list first and the answer to a null list second. It
    // gets that far only if neither call ended the process.
    EXPECT_TRUE(ending.out.contains("answered 1 1")) << ending.out.toStdString();
    // One line for each of the host's two calls.
    EXPECT_EQ(ending.errorLines.size(), 2) << ending.errorLines.join('\n').toStdString();
    for (const QString& line : ending.errorLines)
        EXPECT_TRUE(line.contains("no graphical display")) << line.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Displays, NoDisplayTest,
                         testing::Values(Display{"none", nullptr},
                                         Display{"one_that_does_not_answer", ":4242"}),
                         [](const testing::TestParamInfo<Display>& info) {
                             // The name becomes part of the test's name, which may hold only
                             // letters, digits and underscores.
                             return std::string(info.param.name);
                         });

} // namespace
