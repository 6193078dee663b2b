#pragma once

namespace testing_support {

// The superuser reads every file whatever its mode, so what an ordinary user meets with a file
// they may not read shows only under another user. Run as the superuser, this runs the current
// test again, alone, in a child process as the user "nobody" with a temporary folder of its own,
// and fails the current test with the child's output when the child's run fails or runs no test.
// Answers whether the caller is to run the test's body itself: true in that child and for any
// user but the superuser, false in the superuser's process once the child has run.
bool RunsUnprivileged();

// For a test whose body holds for either user: under the superuser it runs the current test once
// more as "nobody" in a child, as above, and returns; the caller then runs the body itself too.
void AlsoRunUnprivileged();

} // namespace testing_support
