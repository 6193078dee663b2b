#pragma once

#include "tests/mail/MailRecorder.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace mail_testing {

// A desktop of the test's own whose mail program is a stand-in: the real xdg-email (and
// xdg-mime, xdg-open) find it through a mailto handler .desktop file in the test's
// XDG_DATA_HOME and XDG_CONFIG_HOME (or through MAILER), and the stand-in parses its command
// line as the real program does, then records the attachments it understood and the bytes it
// could read of each. TMPDIR points into the fixture, the current folder is a work folder.
class DesktopMail {
public:
    enum Program { Thunderbird, Mailer, Evolution, ClawsMail, Sylpheed, Mutt, Neomutt, Kmail };

    // currentDesktop: XDG_CURRENT_DESKTOP ("GNOME": xdg-email hands the address to gio open),
    // none when null.
    explicit DesktopMail(Program program, const char* currentDesktop = nullptr);
    ~DesktopMail();
    DesktopMail(const DesktopMail&) = delete;
    DesktopMail& operator=(const DesktopMail&) = delete;

    static const char* Name(Program program);

    QString Dir() const { return m_strDir; } // canonical
    QString WorkDir() const { return Dir() + QStringLiteral("/work"); }
    QString TempDir() const { return Dir() + QStringLiteral("/tmp"); }
    QString PrivateRoot() const;

    // The stand-in stays in the foreground until Release, 30 s at most.
    void Hold();
    void Release();

    bool Ran() const;  // it has recorded what it got
    bool Done() const; // it has ended
    qint64 Pid() const;
    // The attachments as the program resolved them, in order.
    QStringList Attachments() const;
    // The same as the bytes the program got.
    QList<QByteArray> AttachmentBytes() const;
    // Whether it could open attachment index, and what it read.
    bool Read(int index) const;
    QByteArray SeenBytes(int index) const;
    // The program's command line after its name.
    QList<QByteArray> Arguments() const;

private:
    QByteArray Record(const QString& name) const;

    QTemporaryDir m_dir;
    QString m_strDir;
    QString m_oldCurrent;
    std::vector<std::unique_ptr<ScopedEnv>> m_env;
};

} // namespace mail_testing
