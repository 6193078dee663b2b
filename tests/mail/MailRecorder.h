#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

// Readable failure messages for paths.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace mail_testing {

// Sets an environment variable for a scope and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value);
    // Unsets the variable for the scope.
    ScopedEnv(const char* name, std::nullopt_t);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    QByteArray m_name;
    std::optional<QByteArray> m_old;
};

// One message the mail program was handed: its subject, its attachments in order and their
// sizes as the program found them.
struct RecordedMessage {
    QString subject;
    QStringList attachments;
    std::vector<int64_t> sizes;
};

// A test's mail program: MAILER points at a recording script, so the real xdg-email runs and
// hands its message to it. The script records the attachments xdg-email names, a snapshot of
// each file and, for JPEGs, the pixel size (read with vipsheader while it runs). TMPDIR points
// into the fixture, so the test owns <TMPDIR>/ostrel-<uid>, and so does XDG_CONFIG_HOME (the
// user's configuration, where the dialog's choices are kept); the current folder is a work
// folder of the fixture.
class MailRecorder {
public:
    MailRecorder();
    ~MailRecorder();
    MailRecorder(const MailRecorder&) = delete;
    MailRecorder& operator=(const MailRecorder&) = delete;

    // Canonical, as xdg-email normalises the paths it hands on.
    QString Dir() const { return m_strDir; }
    QString TempDir() const { return Dir() + QStringLiteral("/tmp"); }  // TMPDIR
    QString WorkDir() const { return Dir() + QStringLiteral("/work"); } // the current folder
    QString PrivateRoot() const;                                        // <TMPDIR>/ostrel-<uid>

    // The mail program's exit status (xdg-email turns a failure into its own status 4).
    void SetExitCode(int code);
    // The mail program stays until Release, as one does that was not running before.
    void Hold();
    void Release();

    // An xdg-email of the test's own, first on PATH, that only exits with code.
    void PutFakeXdgEmailFirst(int code);
    // PATH without any xdg-email.
    void HideXdgEmail();
    // No mail program set up: no MAILER, a desktop that leaves the choice to the mailto
    // handler, and no handler in the XDG folders (all of the fixture's own).
    void NoMailProgram();

    bool Ran() const;
    bool Done() const;
    qint64 Pid() const;
    // The attachments xdg-email handed on, decoded from its mailto URL, in order.
    QStringList Attachments() const;
    // The same as the bytes the program got.
    QList<QByteArray> AttachmentBytes() const;
    QByteArray SeenBytes(int index) const;
    // Every message handed on so far, in order.
    QList<RecordedMessage> Messages() const;
    QSize SeenPixelSize(int index) const;

private:
    QByteArray Read(const QString& name) const;

    QTemporaryDir m_dir;
    QString m_strDir;
    QString m_oldCurrent;
    std::vector<std::unique_ptr<ScopedEnv>> m_env;
};

// Whether this process has any child process at all, running or zombie (nothing is reaped).
bool HasChildProcesses();

// Every entry below folder (recursively, links not followed), relative to it.
QStringList EntriesBelow(const QString& folder);

} // namespace mail_testing
