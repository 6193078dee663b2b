#pragma once

#include <QStringList>
#include <chrono>

namespace platform::mapi {

enum class SendMailResult {
    Success,        // the message was handed to the mail program
    LibraryMissing, // xdg-email is not on PATH: nothing was run
    NoSendEntry,    // xdg-email found no mail program or method (its status 3)
    Failure,        // xdg-email or the mail program failed (any other non-zero status)
};

// How long the hand-off waits for xdg-email. A mail program that was not running stays in the
// foreground of xdg-email until the user closes it; past this bound the message counts as handed
// on and xdg-email is left running on its own.
inline constexpr std::chrono::milliseconds kHandOffWait{10000};

// Opens a new message in the user's mail program with the files attached, in order (none is
// fine: an empty message). Attachments in the private temporary folder are handed on as
// references in its outbox, so they outlive the caller's clean-up of its copies.
SendMailResult SendMail(const QStringList& attachmentPaths,
                        std::chrono::milliseconds handOffWait = kHandOffWait);

} // namespace platform::mapi
