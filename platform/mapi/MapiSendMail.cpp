#include "platform/mapi/MapiSendMail.h"

#include "platform/base/PathText.h"
#include "platform/base/TempFolder.h"
#include "platform/mapi/MailerProcess.h"
#include "platform/mapi/Outbox.h"

#include <QDir>
#include <algorithm>

namespace platform::mapi {

namespace {

// xdg-email exits with 3 when it finds no mail program or method to open the message with.
constexpr int kXdgNoMethod = 3;

// xdg-email passes each path through the shell's echo (which expands backslash escapes) and a
// line-wise encoder (which turns a newline into CR LF): such a path would reach the mail program
// changed.
bool XdgEmailCarries(const QString& path) {
    return !path.contains(u'\\') && !path.contains(u'\n');
}

QString CarriableName(QString name) {
    return name.replace(u'\\', u'_').replace(u'\n', u'_');
}

// Absolute, so that no path can be taken for an option ("-x", "--help").
QString AbsolutePath(const QString& path) {
    return path.startsWith(u'/') ? path : QDir::currentPath() + u'/' + path;
}

bool LiesIn(const QString& path, const QString& folder) {
    return !folder.isEmpty() && path.startsWith(folder + u'/');
}

} // namespace

SendMailResult SendMail(const QStringList& attachmentPaths, std::chrono::milliseconds handOffWait) {
    const QByteArray program = FindOnPath("xdg-email");
    if (program.isEmpty())
        return SendMailResult::LibraryMissing;

    QStringList paths;
    for (const QString& path : attachmentPaths)
        paths.append(AbsolutePath(path));
    // The private folder is only made when a reference must go into it; otherwise an existing
    // one still gets its outbox purged.
    const bool needOutbox = std::any_of(paths.cbegin(), paths.cend(),
                                        [](const QString& p) { return !XdgEmailCarries(p); });
    const QString root = needOutbox ? PrivateTempRoot() : ExistingPrivateTempRoot();
    Outbox outbox(root);
    outbox.Purge(kOutboxKeep);

    // --utf8: the bytes go through unconverted (QFile::encodeName is UTF-8 here), so a name in
    // any encoding reaches the mail program as the file system holds it.
    QList<QByteArray> arguments{program, QByteArrayLiteral("--utf8")};
    for (const QString& path : std::as_const(paths)) {
        QString handed = path;
        if (LiesIn(path, root) || !XdgEmailCarries(path)) {
            const QString reference =
                outbox.AddReference(path, CarriableName(platform::FileNameOf(path)));
            if (!reference.isEmpty())
                handed = reference;
        }
        arguments << QByteArrayLiteral("--attach") << platform::NativePath(handed);
    }

    const DetachedRunResult run = RunDetached(program, arguments, handOffWait);
    if (run.kind == DetachedRunResult::Running ||
        (run.kind == DetachedRunResult::Exited && run.exitStatus == 0))
        return SendMailResult::Success;
    // Nothing was handed on: the mail program holds none of the references.
    outbox.Discard();
    if (run.kind == DetachedRunResult::Exited && run.exitStatus == kXdgNoMethod)
        return SendMailResult::NoSendEntry;
    return SendMailResult::Failure;
}

} // namespace platform::mapi
