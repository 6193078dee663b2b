#pragma once

#include <QStringList>
#include <chrono>

namespace platform::mapi {

enum class SendMailResult {
    Success,        // the message was handed to the mail program
    LibraryMissing, // xdg-email is not on PATH: nothing was run
    NoSendEntry,    // no mail program is set up (known before xdg-email runs, or its status 3)
    Failure,        // xdg-email or the mail program failed (any other non-zero status)
};

// Whether a message can be handed on at all, asked before any copy is made: LibraryMissing
// without xdg-email, NoSendEntry when no mail program is set up, else Success.
SendMailResult CheckMailProgram();

// How long the hand-off waits for its outcome. xdg-email reports its own errors (bad file, no
// mail program or method) within a fraction of a second, a little more with many attachments; a
// mail program that was not running stays in the foreground until the user closes it, so past
// this bound the message counts as handed on and the program is left running on its own.
std::chrono::milliseconds HandOffWaitFor(qsizetype attachmentCount);

// Opens a new message in the user's mail program with the files attached, in order (none is
// fine: an empty message). Attachments in the private temporary folder, and those whose path the
// chosen route cannot carry, are handed on as references in its outbox (under a name the route
// carries), so they outlive the caller's clean-up of its copies. A file that can be handed on
// neither way is left out of the message and named in notAttached. The wait keeps the caller's
// event loop running: its windows repaint, user input waits.
SendMailResult SendMail(const QStringList& attachmentPaths, QStringList* notAttached = nullptr);
SendMailResult SendMail(const QStringList& attachmentPaths, std::chrono::milliseconds handOffWait,
                        QStringList* notAttached = nullptr);
// The same with the message's subject filled in (none when empty).
SendMailResult SendMail(const QStringList& attachmentPaths, const QString& subject,
                        QStringList* notAttached = nullptr);
SendMailResult SendMail(const QStringList& attachmentPaths, const QString& subject,
                        std::chrono::milliseconds handOffWait, QStringList* notAttached);

} // namespace platform::mapi
