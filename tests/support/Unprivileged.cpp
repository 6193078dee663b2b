#include "support/Unprivileged.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <linux/securebits.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace testing_support {

namespace {

// Set in the child: there the test's body runs, as the superuser without its rights.
constexpr char kChildMark[] = "OSTREL_TEST_WITHOUT_PRIVILEGE";

QString CurrentTestFilter() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return QString::fromUtf8(test->test_suite_name()) + u'.' + QString::fromUtf8(test->name());
}

// In the forked child before exec: only async-signal-safe calls. Tells why it gives up.
[[noreturn]] void GiveUp(const char* why) {
    const char prefix[] = "unprivileged run: ";
    (void)!::write(STDERR_FILENO, prefix, sizeof prefix - 1);
    (void)!::write(STDERR_FILENO, why, std::strlen(why));
    (void)!::write(STDERR_FILENO, "\n", 1);
    ::_exit(127);
}

// The child keeps the superuser's uid, so it reaches the test program wherever the checkout
// lies (a home folder of mode 0700 too), but loses every capability at exec: with
// SECBIT_NOROOT uid 0 gains none, so file modes bind it as they bind any other user. The
// capabilities that bypass file permissions also leave the bounding set, so nothing can bring
// them back.
void DropPrivilege() {
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
        if (::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0)
            GiveUp("the bounding set cannot be narrowed (no CAP_SETPCAP?)");
    if (::prctl(PR_SET_SECUREBITS, SECBIT_NOROOT | SECBIT_NOROOT_LOCKED, 0, 0, 0) != 0)
        GiveUp("the secure bits cannot be set (no CAP_SETPCAP?)");
}

void RunAgainWithoutPrivilege() {
    // A folder of its own, not below TMPDIR: a test may have pointed that at a folder it locked.
    QTemporaryDir home(QStringLiteral("/tmp/ostrel-unprivileged-XXXXXX"));
    if (!home.isValid()) {
        ADD_FAILURE() << "no folder for the unprivileged run: " << home.path().toStdString();
        return;
    }

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("TMPDIR", home.path());
    environment.insert(kChildMark, "1");
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(home.path());
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setChildProcessModifier(DropPrivilege);
    const QString filter = CurrentTestFilter();
    const QString program = QCoreApplication::applicationFilePath();
    child.start(program, {"--gtest_filter=" + filter});
    if (!child.waitForStarted(30000)) {
        ADD_FAILURE() << "the unprivileged run of " << program.toStdString()
                      << " did not start: " << child.errorString().toStdString();
        return;
    }
    const bool finished = child.waitForFinished(240000);
    const QByteArray output = child.readAll();
    EXPECT_TRUE(finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
        << "the run without the superuser's rights failed (status " << child.exitCode() << "):\n"
        << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test."))
        << "the run without the superuser's rights ran no test " << filter.toStdString() << ":\n"
        << output.toStdString();
}

bool Privileged() {
    return ::geteuid() == 0 && !qEnvironmentVariableIsSet(kChildMark);
}

} // namespace

bool RunsUnprivileged() {
    if (!Privileged())
        return true;
    RunAgainWithoutPrivilege();
    return false;
}

void AlsoRunUnprivileged() {
    if (Privileged())
        RunAgainWithoutPrivilege();
}

} // namespace testing_support
