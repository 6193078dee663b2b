#include "platform/mapi/MailRoute.h"

#include "platform/base/Diagnostics.h"
#include "platform/mapi/MailerProcess.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::mapi {

namespace {

// xdg-mime answers in a few tens of milliseconds; a desktop that does not is taken as unknown.
constexpr std::chrono::milliseconds kQueryWait{2000};

QByteArray Env(const char* name) {
    return qgetenv(name);
}

// Without a slash lastIndexOf gives -1, so the whole name comes back.
QByteArray BaseName(const QByteArray& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

// The desktop's mailto handler as xdg-mime names it ("thunderbird.desktop"), empty when there
// is none, or nothing when xdg-mime gave no answer in time: xdg-email asks it again without a
// limit and may still get Thunderbird.
std::optional<QByteArray> MailtoHandler() {
    const QByteArray xdgMime = FindOnPath("xdg-mime");
    if (xdgMime.isEmpty())
        return std::nullopt;
    const DetachedRunResult run = RunDetached(
        xdgMime, {xdgMime, "query", "default", "x-scheme-handler/mailto"}, kQueryWait, true);
    // A query still running after kQueryWait has the kind Running and so counts as no answer, like
    // a failed one.
    if (run.kind != DetachedRunResult::Exited || run.exitStatus != 0)
        return std::nullopt;
    // Empty output gives an empty name, not nullopt. ChooseMailRoute keeps the two apart: only an
    // empty name can lead to NoProgram.
    return run.output.split('\n').value(0).trimmed();
}

// Desktops whose xdg-email branch does not look at the mailto handler and may reach Thunderbird
// on its own (KDE's e-mail profile, Xfce's preferred applications), and sandboxes.
bool DesktopMayChooseOnItsOwn() {
    const QByteArray current = Env("XDG_CURRENT_DESKTOP");
    if (current == "KDE" || current == "XFCE")
        return true;
    const bool known = current.startsWith("GNOME") || current == "Cinnamon" ||
                       current == "X-Cinnamon" || current == "ENLIGHTENMENT" ||
                       current == "DEEPIN" || current == "Deepin" || current == "deepin" ||
                       current == "LXDE" || current == "LXQt" || current == "MATE" ||
                       current == "X-Generic";
    if (!known) {
        if (!Env("KDE_FULL_SESSION").isEmpty())
            return true;
        const QByteArray session = Env("DESKTOP_SESSION");
        if (Env("GNOME_DESKTOP_SESSION_ID").isEmpty() && Env("MATE_DESKTOP_SESSION_ID").isEmpty() &&
            (session == "xfce" || session == "xfce4" || session == "Xfce Session"))
            return true;
    }
    struct stat info {};
    return ::stat((Env("XDG_RUNTIME_DIR") + "/flatpak-info").constData(), &info) == 0;
}

// The user's own folder comes first, so a desktop file there wins over a system one of the same
// name. Empty entries stay in the list and are skipped by DesktopFileProgram.
QList<QByteArray> DataFolders() {
    QByteArray home = Env("XDG_DATA_HOME");
    if (home.isEmpty())
        home = Env("HOME") + "/.local/share";
    QByteArray dirs = Env("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = "/usr/local/share:/usr/share";
    return (home + ':' + dirs).split(':');
}

// Paths here are the bytes the environment and the folders give, in whatever encoding: they are
// asked of the system as they are, never through Qt's file names.
bool Readable(const QByteArray& path) {
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.constData(), R_OK) == 0;
}

QList<QByteArray> SubfolderNames(const QByteArray& folder) {
    QList<QByteArray> names;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.constData()), ::closedir);
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        struct stat info {};
        if (name != "." && name != ".." && ::stat((folder + '/' + name).constData(), &info) == 0 &&
            S_ISDIR(info.st_mode))
            names.append(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The first word of the first Exec line (in whichever group), read as the shell's "read"
// reads it: leading blanks skipped, a backslash keeps the next character.
QByteArray ExecProgramWord(const QByteArray& desktopFile) {
    QFile file;
    const int fd = ::open(desktopFile.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        return {};
    }
    static const QRegularExpression execLine(QStringLiteral("^Exec(\\[[^\\]=]*\\])?="));
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (!execLine.match(QString::fromUtf8(line)).hasMatch())
            continue;
        QByteArray word;
        bool started = false;
        for (qsizetype k = line.indexOf('=') + 1; k < line.size(); ++k) {
            const char c = line[k];
            if (c == ' ' || c == '\t' || c == '\n') {
                if (started)
                    break;
                continue;
            }
            started = true;
            if (c == '\\' && k + 1 < line.size())
                word += line[++k];
            else if (c != '\\')
                word += c;
        }
        return word;
    }
    return {};
}

} // namespace

QByteArray DesktopFileProgram(const QByteArray& desktopFileName) {
    const QByteArray desktop = BaseName(desktopFileName);
    if (desktop.isEmpty())
        return {};
    QByteArray found;
    for (const QByteArray& dir : DataFolders()) {
        if (dir.isEmpty())
            continue;
        // A vendor prefix may name a subfolder: "kde-kmail.desktop" in "applications/kde/".
        const qsizetype firstDash = desktop.indexOf('-');
        if (firstDash >= 0) {
            const QByteArray vendor = desktop.left(desktop.lastIndexOf('-'));
            const QByteArray app = desktop.mid(firstDash + 1);
            for (const char* kind : {"/applications/", "/applnk/"}) {
                if (found.isEmpty() && Readable(dir + kind + vendor + '/' + app))
                    found = dir + kind + vendor + '/' + app;
            }
        }
        for (const char* kind : {"applications", "applnk"}) {
            if (!found.isEmpty())
                break;
            const QByteArray top = dir + '/' + kind;
            if (Readable(top + '/' + desktop)) {
                found = top + '/' + desktop;
                break;
            }
            for (const QByteArray& sub : SubfolderNames(top)) {
                const QByteArray candidate = top + '/' + sub + '/' + desktop;
                if (Readable(candidate)) {
                    found = candidate;
                    break;
                }
            }
        }
        if (!found.isEmpty())
            break;
    }
    if (found.isEmpty())
        return {};
    const QByteArray word = ExecProgramWord(found);
    if (word.isEmpty())
        return {};
    const QByteArray program = word.contains('/') ? word : FindOnPath(word);
    if (program.isEmpty())
        return {};
    char resolved[PATH_MAX];
    return ::realpath(program.constData(), resolved) ? QByteArray(resolved) : QByteArray();
}

QList<QByteArray> TerminalCommand() {
    const QByteArray terminal = Env("TERMINAL");
    QList<QByteArray> command;
    if (!terminal.isEmpty()) {
        command = terminal.simplified().split(' ');
        if (command.size() == 1)
            command << "-e";
    } else {
        command = {"x-terminal-emulator", "-e"};
    }
    const QByteArray program = command[0].contains('/') ? command[0] : FindOnPath(command[0]);
    if (program.isEmpty() || !IsExecutableFile(program))
        return {};
    command[0] = program;
    return command;
}

MailRoute ChooseMailRoute(bool withAttachments) {
    MailRoute route;
    // This comes before the query, so that with MAILER set no time is spent on xdg-mime.
    if (!Env("MAILER").isEmpty()) {
        route.carrier = Carrier::MailtoAddress;
        qCInfo(LogMail) << "route: MAILER takes the mailto address";
        return route;
    }
    // A hook of the user's own, or a sandbox, takes the message whichever way it likes: only
    // what every branch carries goes as it is.
    if (!FindOnPath("xdg-email-hook.sh").isEmpty()) {
        qCInfo(LogMail) << "route: xdg-email-hook.sh takes the message";
        return route;
    }
    // An unknown handler may be Thunderbird: its list carries the fewest names.
    const std::optional<QByteArray> handler = MailtoHandler();
    if (!handler) {
        qCInfo(LogMail) << "route: the mailto handler is unknown, taken for Thunderbird";
        return route;
    }
    const QByteArray program = DesktopFileProgram(*handler);
    // The whole path is searched, not just the base name, so a launcher with another name in a
    // "thunderbird" folder still gets the Thunderbird row.
    const bool thunderbird = program.contains("thunderbird") || program.contains("icedove");
    const AttachCommand* command =
        FindAttachCommand(thunderbird ? QByteArray("thunderbird") : BaseName(program));
    // Without attachments even a handler with a row in the table goes on to the xdg-email branches
    // below.
    if (command && withAttachments) {
        route.kind = MailRoute::OwnCommand;
        route.carrier = command->carrier;
        route.command = command;
        route.program = program;
        qCInfo(LogMail) << "route: the mailto handler" << program << "takes files on its own"
                        << "command line";
        return route;
    }
    const bool desktopChooses = DesktopMayChooseOnItsOwn();
    // This must precede the test for an empty program: a desktop with settings of its own may
    // reach a mail program although the mailto handler names none.
    if (thunderbird || desktopChooses) {
        qCInfo(LogMail) << "route: xdg-email, Thunderbird's list"
                        << (thunderbird ? "(Thunderbird handler)" : "(the desktop may choose it)");
        return route;
    }
    if (program.isEmpty()) {
        route.kind = MailRoute::NoProgram;
        qCInfo(LogMail) << "route: none, the mailto handler" << *handler
                        << (handler->isEmpty() ? "is not set" : "names no program that is there");
        return route;
    }
    // What remains is a handler whose program exists and is not Thunderbird, on a desktop that
    // leaves the choice to it, so the address's wider range of names can be used.
    route.carrier = Carrier::MailtoAddress;
    qCInfo(LogMail) << "route: xdg-email's mailto address to" << program;
    return route;
}

} // namespace platform::mapi
