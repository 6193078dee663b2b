#pragma once

#include "platform/mapi/AttachCommands.h"
#include "platform/mapi/CarriedNames.h"

#include <QByteArray>
#include <QList>

namespace platform::mapi {

// How one message reaches the user's mail program.
struct MailRoute {
    enum Kind {
        XdgEmail,   // xdg-email picks the mail program and carries the attachments
        OwnCommand, // the mailto handler's own command line keeps more names than an address
        NoProgram   // no mail program is set up: xdg-email would find none
    } kind = XdgEmail;
    Carrier carrier = Carrier::ThunderbirdList; // what the attachment paths travel in
    const AttachCommand* command = nullptr;     // OwnCommand: the row of the table
    QByteArray program;                         // OwnCommand: the mail program's path
};

// Chooses the route the way xdg-email chooses its branch: MAILER first, then the program of the
// desktop's mailto handler (xdg-mime). A handler of the attach-command table (Thunderbird
// included) gets its own command line when there is anything to attach. A handler xdg-mime does
// not name in time, or a desktop whose own settings may lead xdg-email to Thunderbird, gets
// Thunderbird's list. No handler (or one whose program is not there) on a desktop that leaves
// the choice to it is NoProgram.
MailRoute ChooseMailRoute(bool withAttachments);

// The program a desktop file (by its file name, "thunderbird.desktop") runs, found in the XDG
// data folders and resolved the way xdg-email does it; empty when there is none.
QByteArray DesktopFileProgram(const QByteArray& desktopFileName);

// The user's terminal emulator as a command prefix ({path, "-e"}), as xdg-open starts terminal
// programs: TERMINAL, else x-terminal-emulator; empty when there is none.
QList<QByteArray> TerminalCommand();

} // namespace platform::mapi
