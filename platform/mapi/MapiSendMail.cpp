#include "platform/mapi/MapiSendMail.h"

#include "platform/base/PathText.h"
#include "platform/base/TempFolder.h"
#include "platform/mapi/MailRoute.h"
#include "platform/mapi/MailerProcess.h"
#include "platform/mapi/Outbox.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace platform::mapi {

namespace {

// xdg-email exits with 3 when it finds no mail program or method to open the message with.
constexpr int kXdgNoMethod = 3;

// Absolute, so that no path can be taken for an option ("-x", "--help").
QString AbsolutePath(const QString& path) {
    return path.startsWith(u'/') ? path : QDir::currentPath() + u'/' + path;
}

bool LiesIn(const QString& path, const QString& folder) {
    return !folder.isEmpty() && path.startsWith(folder + u'/');
}

// The path the mail program will open: xdg-email resolves links and dot segments first.
QString PathAsCarried(const MailRoute& route, const QString& path) {
    if (route.kind != MailRoute::XdgEmail)
        return path;
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? path : resolved;
}

QList<QByteArray> CommandLine(const MailRoute& route, const QByteArray& xdgEmail,
                              const QList<QByteArray>& files, const QList<QByteArray>& terminal) {
    if (route.kind == MailRoute::OwnCommand)
        return AttachCommandLine(*route.command, route.program, files, terminal);
    // --utf8: the bytes go through unconverted (QFile::encodeName is UTF-8 here), so a name in
    // any encoding reaches the mail program as the file system holds it.
    QList<QByteArray> line{xdgEmail, QByteArrayLiteral("--utf8")};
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

SendMailResult SendMail(const QStringList& attachmentPaths, QStringList* notAttached) {
    return SendMail(attachmentPaths, HandOffWaitFor(attachmentPaths.size()), notAttached);
}

SendMailResult SendMail(const QStringList& attachmentPaths, std::chrono::milliseconds handOffWait,
                        QStringList* notAttached) {
    const QByteArray xdgEmail = FindOnPath("xdg-email");
    if (xdgEmail.isEmpty())
        return SendMailResult::LibraryMissing;

    QStringList paths;
    for (const QString& path : attachmentPaths)
        paths.append(AbsolutePath(path));
    const MailRoute route = ChooseMailRoute(!paths.isEmpty());
    QList<QByteArray> terminal;
    if (route.kind == MailRoute::OwnCommand && route.command->inTerminal) {
        terminal = TerminalCommand();
        if (terminal.isEmpty())
            return SendMailResult::Failure;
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
            if (!reference.isEmpty() && Carries(route.carrier, PathAsCarried(route, reference))) {
                handed = reference;
            } else if (!carried) {
                // It would reach the mail program as some other file, or as none.
                if (notAttached)
                    notAttached->append(path);
                continue;
            }
        }
        files << NativePath(handed);
    }

    const QList<QByteArray> line = CommandLine(route, xdgEmail, files, terminal);
    const DetachedRunResult run = RunDetached(line[0], line, handOffWait);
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
