#pragma once

namespace testing_support {

// The superuser reads every file whatever its mode, so what an ordinary user meets with a file
// they may not read shows only without the superuser's rights. Run as the superuser, this runs
// the current test again, alone, in a child process that keeps the uid but has lost every
// capability (file modes then bind it as any user), with a temporary folder of its own, and
// fails the current test with the child's output when the child cannot start, fails or runs no
// test. Answers whether the caller is to run the test's body itself: true in that child and for
// any user but the superuser, false in the superuser's process once the child has run.
bool RunsUnprivileged();

// For a test whose body holds for either user: under the superuser it runs the current test once
// more without its rights in a child, as above, and returns; the caller then runs the body itself
// too.
void AlsoRunUnprivileged();

} // namespace testing_support
