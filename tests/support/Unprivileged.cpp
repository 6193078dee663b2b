#include "tests/support/Unprivileged.h"

#include "tests/support/ChildRun.h"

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

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("TMPDIR", home.path());
    environment.insert(kChildMark, "1");
    RunCurrentTestInChild({"the run without the superuser's rights", environment, home.path(),
                           DropPrivilege, 240000});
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
