/*
 * Runs the current test again by starting the same program with a filter that names just that
 * test, and reports the child's outcome as failures of the calling test. The watched run rests on
 * an environment mark: the parent finds none, starts the child and answers false, while the child
 * finds it and answers true, so it starts no child of its own.
 */
#include "tests/support/ChildRun.h"

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

namespace testing_support {

namespace {

// Set in the child a watched run starts: there the test's body runs.
constexpr char kWatchedMark[] = "OSTREL_TEST_WATCHED_CHILD";

// Gives "Suite.Name", and must be called while a test is running, because GoogleTest has no
// current test otherwise.
QString CurrentTestFilter() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return QString::fromUtf8(test->test_suite_name()) + u'.' + QString::fromUtf8(test->name());
}

} // namespace

void RunCurrentTestInChild(const ChildRun& run) {
    QProcess child;
    child.setProcessEnvironment(run.environment);
    if (!run.folder.isEmpty())
        child.setWorkingDirectory(run.folder);
    child.setProcessChannelMode(QProcess::MergedChannels);
    if (run.beforeExec)
        child.setChildProcessModifier(run.beforeExec);
    const QString filter = CurrentTestFilter();
    const QString program = QCoreApplication::applicationFilePath();
    child.start(program, {"--gtest_filter=" + filter});
    if (!child.waitForStarted(30000)) {
        ADD_FAILURE() << run.what << " of " << program.toStdString()
                      << " did not start: " << child.errorString().toStdString();
        return;
    }
    const bool finished = child.waitForFinished(run.waitMs);
    // The second wait lets the killed child end before its output is read, so the failure shows
    // what it printed up to then.
    if (!finished) {
        child.kill();
        child.waitForFinished();
    }
    const QByteArray output = child.readAll();
    EXPECT_TRUE(finished) << run.what << " did not end within " << run.waitMs << " ms:\n"
                          << output.toStdString();
    EXPECT_TRUE(finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
        << run.what << " failed (status " << child.exitCode() << "):\n"
        << output.toStdString();
    // A GoogleTest program whose filter matches nothing can still exit with 0, so the summary line
    // must prove that one test passed.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test."))
        << run.what << " ran no test " << filter.toStdString() << ":\n"
        << output.toStdString();
}

bool RunsInWatchedChild(int waitMs) {
    if (qEnvironmentVariableIsSet(kWatchedMark))
        return true;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kWatchedMark, "1");
    RunCurrentTestInChild({"the watched run", environment, QString(), {}, waitMs});
    return false;
}

} // namespace testing_support
