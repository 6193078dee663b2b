#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <functional>

namespace testing_support {

// How the current test runs once more in a child process.
struct ChildRun {
    const char* what;                 // how the failures name the run ("the run without ...")
    QProcessEnvironment environment;  // the child's whole environment
    QString folder;                   // its working folder; the caller's when empty
    std::function<void()> beforeExec; // in the forked child before exec; async-signal-safe only
    int waitMs = 240000;              // past this the child is killed and the test fails
};

// Runs the current test again, alone, in a child as run says, and fails the current test with
// the child's output when the child cannot start, does not end in time, fails or runs no test.
void RunCurrentTestInChild(const ChildRun& run);

// For a test whose body may hang on a fault: outside the child, runs the current test once more
// in a child that is killed after waitMs, so a hang fails the test instead of holding the suite,
// and answers false; in that child answers true, and the caller runs the test's body.
bool RunsInWatchedChild(int waitMs);

} // namespace testing_support
