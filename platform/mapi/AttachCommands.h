#pragma once

#include "platform/mapi/CarriedNames.h"

#include <QByteArray>
#include <QList>

namespace platform::mapi {

// How a program's command line takes the files.
enum class FileArguments {
    Paths,          // one argument per file, its path, each after the row's eachFile if any
    FileUrls,       // the same with file URLs (see FileUrlOf)
    ComposeFileUrls // Thunderbird's -compose "attachment='URL,URL'"
};

// A mail program that takes files on its own command line in a form that keeps more names than
// a mailto address reaches it with. Found by the base name of the user's mailto handler.
struct AttachCommand {
    const char* name;              // base name of the program
    bool inTerminal;               // a terminal program: run in the user's terminal emulator
    QList<QByteArray> beforeFiles; // arguments between the program and the first file
    QByteArray eachFile;           // an argument before each file, empty for none
    QList<QByteArray> afterFiles;  // arguments after the last file
    FileArguments form;
    Carrier carrier; // what the paths travel in
};

// The row for the program with that base name; null when it has none.
const AttachCommand* FindAttachCommand(const QByteArray& baseName);

// The argument vector (argv[0] first) that opens a new message with the files (absolute paths,
// the bytes the file system holds) attached: terminal (when the row asks for one, e.g.
// {"/usr/bin/x-terminal-emulator", "-e"}), the program's path, the row's arguments around the
// files. In a terminal, a shell first moves to the folder from which the paths, made relative,
// show the names soonest, when there is one. A subject, when given, goes the way the program
// takes one: "-s" for a terminal program and KMail, a field of Thunderbird's -compose, an address
// of only a subject for the others.
QList<QByteArray> AttachCommandLine(const AttachCommand& command, const QByteArray& program,
                                    const QList<QByteArray>& files,
                                    const QList<QByteArray>& terminal,
                                    const QByteArray& subject = {});

// A file URL for an absolute path: every byte but letters, digits, "-._~" and '/' as %XX, so
// that no program trims it, splits it, ends a list at it or takes it for an address.
QByteArray FileUrlOf(const QByteArray& absolutePath);

} // namespace platform::mapi
