/*
 * Gives a test started as the superuser a run without those rights. The parent starts its own
 * executable again with a filter for the current test, and the child changes user before the
 * program is executed. There the effective user is no longer 0, so the same entry points start no
 * further child. The parent waits and turns a bad outcome into failures of the current test.
 */
#include "support/Unprivileged.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace testing_support {

namespace {

constexpr uid_t kNobodyFallback = 65534;

struct Ids {
    uid_t uid;
    gid_t gid;
};

Ids NobodyIds() {
    if (const passwd* nobody = ::getpwnam("nobody"))
        return {nobody->pw_uid, nobody->pw_gid};
    return {kNobodyFallback, kNobodyFallback};
}

// Must be called while a test is running, as there is no current test info otherwise. Suite
// "Files" and test "Denied" give "Files.Denied".
QString CurrentTestFilter() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return QString::fromUtf8(test->test_suite_name()) + u'.' + QString::fromUtf8(test->name());
}

void RunAgainAsNobody() {
    const Ids nobody = NobodyIds();
    // Not below TMPDIR: a test may have pointed it into a folder only the superuser can enter.
    QTemporaryDir home(QStringLiteral("/tmp/ostrel-unprivileged-XXXXXX"));
    if (!home.isValid() ||
        ::chown(QFile::encodeName(home.path()).constData(), nobody.uid, nobody.gid) != 0) {
        ADD_FAILURE() << "no folder for the unprivileged run: " << home.path().toStdString();
        return;
    }

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("TMPDIR", home.path());
    environment.remove("XDG_RUNTIME_DIR"); // the superuser's, which Qt would refuse to use
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(home.path());
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Runs in the child between fork and exec. The user id changes last, because without superuser
    // rights the groups could no longer be changed.
    child.setChildProcessModifier([nobody] {
        // Any step that fails ends the child: it must never run the test as the superuser.
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody.gid) != 0 ||
            ::setuid(nobody.uid) != 0 || ::geteuid() == 0)
            ::_exit(127);
    });
    const QString filter = CurrentTestFilter();
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=" + filter});
    const bool finished = child.waitForFinished(240000);
    const QByteArray output = child.readAll();
    EXPECT_TRUE(finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
        << "the run as user " << nobody.uid << " failed:\n"
        << output.toStdString();
    // By default a filter that matches nothing still exits with 0, so the exit code alone does not
    // show that the test ran.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test."))
        << "the run as user " << nobody.uid << " ran no test " << filter.toStdString() << ":\n"
        << output.toStdString();
}

} // namespace

bool RunsUnprivileged() {
    if (::geteuid() != 0)
        return true;
    RunAgainAsNobody();
    return false;
}

void AlsoRunUnprivileged() {
    if (::geteuid() == 0)
        RunAgainAsNobody();
}

} // namespace testing_support
