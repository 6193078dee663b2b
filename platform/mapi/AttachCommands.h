#pragma once

#include <QByteArray>
#include <QList>

namespace platform::mapi {

// A mail program that ignores the attachments of a mailto address but takes files on its own
// command line. Found by the base name of the user's mailto handler.
struct AttachCommand {
    const char* name;              // base name of the program
    bool inTerminal;               // a terminal program: run in the user's terminal emulator
    QList<QByteArray> beforeFiles; // arguments between the program and the first file
    QList<QByteArray> afterFiles;  // arguments after the last file
};

// The row for the program with that base name; null when it has none.
const AttachCommand* FindAttachCommand(const QByteArray& baseName);

// The argument vector (argv[0] first) that opens a new message with the files attached:
// terminal (when the row asks for one, e.g. {"/usr/bin/x-terminal-emulator", "-e"}), the
// program's path, the row's arguments around the files. A subject, when given, goes the way the
// program takes one: "-s" for a terminal program, an address of only a subject for the others.
QList<QByteArray> AttachCommandLine(const AttachCommand& command, const QByteArray& program,
                                    const QList<QByteArray>& files,
                                    const QList<QByteArray>& terminal,
                                    const QByteArray& subject = {});

} // namespace platform::mapi
