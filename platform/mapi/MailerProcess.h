#pragma once

#include <QByteArray>
#include <QList>
#include <chrono>

namespace platform::mapi {

// The absolute path of an executable named name in a folder of PATH; empty when there is none.
// Empty and relative PATH entries are skipped: a mail command is never run from the current
// folder.
QByteArray FindOnPath(const QByteArray& name);

// How a detached run ended, as far as the caller waited for it.
struct DetachedRunResult {
    enum Kind { Exited, Running, NotStarted, Crashed } kind = NotStarted;
    int exitStatus = 0; // for Exited
};

// Runs program with the argument vector (argv[0] included, no shell) in a session of its own,
// and waits at most wait for it to end. A program still running then is left running; it is not
// the caller's child, so it never becomes the caller's zombie.
DetachedRunResult RunDetached(const QByteArray& program, const QList<QByteArray>& arguments,
                              std::chrono::milliseconds wait);

} // namespace platform::mapi
