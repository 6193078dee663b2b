#pragma once

#include <QByteArray>
#include <QList>
#include <chrono>

namespace platform::mapi {

// Whether path (bytes, links followed) is a regular file this process may run.
bool IsExecutableFile(const QByteArray& path);

// The absolute path of an executable named name in a folder of PATH; empty when there is none.
// Empty and relative PATH entries are skipped: a mail command is never run from the current
// folder.
QByteArray FindOnPath(const QByteArray& name);

// How a detached run ended, as far as the caller waited for it.
struct DetachedRunResult {
    enum Kind { Exited, Running, NotStarted, Crashed } kind = NotStarted;
    int exitStatus = 0; // for Exited
    QByteArray output;  // what the program wrote to its standard output, when asked for
};

// Runs program with the argument vector (argv[0] included, no shell) in a session of its own,
// and waits at most wait for it to end, keeping the caller's event loop running meanwhile (see
// WaitForInput). A program still running then is left running. It is never the caller's child:
// the module's small runner program stands between them, so no copy of the caller's process
// image is made and no zombie is left. The program holds none of the caller's descriptors: its
// standard input, output and error are /dev/null, except that with captureOutput its standard
// output is collected.
DetachedRunResult RunDetached(const QByteArray& program, const QList<QByteArray>& arguments,
                              std::chrono::milliseconds wait, bool captureOutput = false);

} // namespace platform::mapi
