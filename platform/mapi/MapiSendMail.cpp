#include "platform/mapi/MapiSendMail.h"

#include "platform/base/Diagnostics.h"
#include "platform/base/PathText.h"
#include "platform/base/TempFolder.h"
#include "platform/mapi/MailRoute.h"
#include "platform/mapi/MailerProcess.h"
#include "platform/mapi/Outbox.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace platform::mapi {

namespace {

// xdg-email exits with 3 when it finds no mail program or method to open the message with.
constexpr int kXdgNoMethod = 3;

// A terminal that cannot run a terminal mail program (mutt, neomutt) ends at once; one that runs
// it stays for as long as the user writes, and there is no xdg-email whose errors could come
// later. So the host is held this long at most, not the whole bound once for each message.
constexpr std::chrono::milliseconds kTerminalHandOffWait{1000};

bool LiesIn(const QString& path, const QString& folder) {
    return !folder.isEmpty() && path.startsWith(folder + u'/');
}

// The path the mail program will open: xdg-email resolves links and dot segments first.
QString PathAsCarried(const MailRoute& route, const QString& path) {
    if (route.kind != MailRoute::XdgEmail)
        return path;
    char resolved[PATH_MAX];
    if (!::realpath(NativePath(path).constData(), resolved))
        return path;
    return PathFromNative(QByteArray(resolved));
}

QList<QByteArray> CommandLine(const MailRoute& route, const QByteArray& xdgEmail,
                              const QList<QByteArray>& files, const QList<QByteArray>& terminal,
                              const QString& subject) {
    if (route.kind == MailRoute::OwnCommand)
        return AttachCommandLine(*route.command, route.program, files, terminal, subject.toUtf8());
    // --utf8: every name handed on is UTF-8 (one that is not goes as an outbox reference under
    // a UTF-8 name), so xdg-email converts nothing.
    QList<QByteArray> line{xdgEmail, QByteArrayLiteral("--utf8")};
    if (!subject.isEmpty())
        line << QByteArrayLiteral("--subject") << subject.toUtf8();
    for (const QByteArray& file : files)
        line << QByteArrayLiteral("--attach") << file;
    return line;
}

// Whether the mail program would name the attachment otherwise than the user selected it: a link
// reaches it under its target's name.
bool RenamedOnTheWay(const MailRoute& route, const QString& path) {
    return FileNameOf(PathAsCarried(route, path)) != FileNameOf(path);
}

} // namespace

std::chrono::milliseconds HandOffWaitFor(qsizetype attachmentCount) {
    return std::chrono::milliseconds(5000 + 20 * attachmentCount);
}

SendMailResult CheckMailProgram() {
    if (FindOnPath("xdg-email").isEmpty()) {
        qCInfo(LogMail) << "no xdg-email on PATH";
        return SendMailResult::LibraryMissing;
    }
    return ChooseMailRoute(true).kind == MailRoute::NoProgram ? SendMailResult::NoSendEntry
                                                              : SendMailResult::Success;
}

SendMailResult SendMail(const QStringList& attachmentPaths, QStringList* notAttached) {
    return SendMail(attachmentPaths, HandOffWaitFor(attachmentPaths.size()), notAttached);
}

SendMailResult SendMail(const QStringList& attachmentPaths, std::chrono::milliseconds handOffWait,
                        QStringList* notAttached) {
    return SendMail(attachmentPaths, QString(), handOffWait, notAttached);
}

SendMailResult SendMail(const QStringList& attachmentPaths, const QString& subject,
                        QStringList* notAttached) {
    return SendMail(attachmentPaths, subject, HandOffWaitFor(attachmentPaths.size()), notAttached);
}

SendMailResult SendMail(const QStringList& attachmentPaths, const QString& subject,
                        std::chrono::milliseconds handOffWait, QStringList* notAttached) {
    const QByteArray xdgEmail = FindOnPath("xdg-email");
    if (xdgEmail.isEmpty()) {
        qCInfo(LogMail) << "hand-off refused: no xdg-email on PATH";
        return SendMailResult::LibraryMissing;
    }

    QStringList paths;
    for (const QString& path : attachmentPaths)
        paths.append(AbsolutePathOf(path)); // so that no path can be taken for an option ("-x")
    const MailRoute route = ChooseMailRoute(!paths.isEmpty());
    if (route.kind == MailRoute::NoProgram)
        return SendMailResult::NoSendEntry;
    QList<QByteArray> terminal;
    if (route.kind == MailRoute::OwnCommand && route.command->inTerminal) {
        terminal = TerminalCommand();
        if (terminal.isEmpty()) {
            qCInfo(LogMail) << "hand-off failed: no terminal emulator for" << route.program;
            return SendMailResult::Failure;
        }
        handOffWait = std::min(handOffWait, kTerminalHandOffWait);
    }

    // The private folder is only made when a reference must go into it; otherwise an existing
    // one still gets its outbox purged.
    const bool needOutbox = std::any_of(paths.cbegin(), paths.cend(), [&](const QString& p) {
        return !Carries(route.carrier, PathAsCarried(route, p)) || RenamedOnTheWay(route, p);
    });
    const QString root = needOutbox ? PrivateTempRoot() : ExistingPrivateTempRoot();
    Outbox outbox(root);
    outbox.Purge(kOutboxKeep);

    QList<QByteArray> files;
    for (const QString& path : std::as_const(paths)) {
        const bool carried = Carries(route.carrier, PathAsCarried(route, path));
        QString handed = path;
        const bool renamed = RenamedOnTheWay(route, path);
        if (LiesIn(path, root) || !carried || renamed) {
            // A link is referenced through its target, under the link's own name.
            const QString reference =
                outbox.AddReference(renamed ? PathAsCarried(route, path) : path,
                                    CarriableName(route.carrier, FileNameOf(path)));
            if (!reference.isEmpty() &&
                CarriesInOutbox(route.carrier, PathAsCarried(route, reference))) {
                handed = reference;
            } else if (!carried) {
                // It would reach the mail program as some other file, or as none.
                qCInfo(LogMail) << "left out: the route cannot carry" << path
                                << "and no outbox reference could be made";
                if (notAttached)
                    notAttached->append(path);
                continue;
            }
        }
        files << NativePath(handed);
    }

    const QList<QByteArray> line = CommandLine(route, xdgEmail, files, terminal, subject);
    const DetachedRunResult run = RunDetached(line[0], line, handOffWait);
    qCInfo(LogMail) << "hand-off:" << line[0]
                    << (run.kind == DetachedRunResult::Running   ? "still running, left to run"
                        : run.kind == DetachedRunResult::Exited  ? "exited with status"
                        : run.kind == DetachedRunResult::Crashed ? "ended by a signal"
                                                                 : "could not be started")
                    << (run.kind == DetachedRunResult::Exited ? run.exitStatus : 0);
    if (run.kind == DetachedRunResult::Running ||
        (run.kind == DetachedRunResult::Exited && run.exitStatus == 0))
        return SendMailResult::Success;
    // Nothing was handed on: the mail program holds none of the references.
    outbox.Discard();
    if (route.kind == MailRoute::XdgEmail && run.kind == DetachedRunResult::Exited &&
        run.exitStatus == kXdgNoMethod)
        return SendMailResult::NoSendEntry;
    return SendMailResult::Failure;
}

} // namespace platform::mapi
