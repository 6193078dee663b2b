#pragma once

#include <QString>

namespace platform::mapi {

// The ways a list of attachment paths travels to a mail program, each with the characters it
// cannot carry. A byte of a name that is not UTF-8 stands in a path as one lone surrogate
// (U+DC80 + byte); no route carries it in the file's name, for no mail program can name such a
// file in a message.
enum class Carrier {
    // xdg-email's percent-encoded mailto address (MAILER, xdg-open, gio): the shell's echo
    // expands backslash escapes and a newline turns into CR LF.
    MailtoAddress,
    // xdg-email's Thunderbird branch: additionally one comma-joined list in single quotes, which
    // Thunderbird splits at every comma and ends at a quote before a comma; Thunderbird reads
    // its arguments as UTF-8.
    ThunderbirdList,
    // A mail program's own command line, passed on one path per line to an instance that is
    // already running: no line breaks.
    CommandLine,
    // Percent-encoded file URLs (Thunderbird, KMail), decoded to the name shown as UTF-8 text.
    FileUrl,
};

// Whether the path reaches the mail program as it is, every byte of it UTF-8: a path that is not
// goes as an outbox reference.
bool Carries(Carrier carrier, const QString& path);

// Whether an outbox reference reaches it: the outbox's own folders may hold bytes that are not
// UTF-8 (the temporary folder's name is the user's), which the routes that take bytes as they
// are carry; the reference's own name never does.
bool CarriesInOutbox(Carrier carrier, const QString& path);

// fileName as a UTF-8 name the carrier carries: bytes that are not UTF-8 read as the locale's
// encoding where that decodes them, else each as its Latin-1 letter; then every character the
// carrier cannot carry replaced by '_', the rest as it is.
QString CarriableName(Carrier carrier, QString fileName);

} // namespace platform::mapi
