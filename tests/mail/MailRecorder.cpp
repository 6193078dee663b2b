/*
 * Records what a mail program is handed, so that tests can check it. The constructor writes a Perl
 * script into a temporary folder and points MAILER at it; script and test then talk through files
 * in that folder. The script leaves its findings in files such as attachments, seen-0 and
 * messages, which the query methods parse, and the test steers it with hold, release and exitcode.
 * A later run overwrites seen-0 and its like, while messages grows by one record per run.
 * Environment changes collect in m_env and are undone newest first.
 */
#include "tests/mail/MailRecorder.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

namespace mail_testing {

namespace {

// perl is part of every Debian system; list-form open runs vipsheader without a shell.
constexpr char kRecorderScript[] = R"(#!/usr/bin/perl
use strict;
use warnings;
(my $dir = $0) =~ s{/[^/]*$}{};
sub put {
    my ($name, $bytes) = @_;
    open(my $fh, '>', "$dir/$name") or die "cannot write $name";
    binmode $fh;
    print $fh $bytes;
    close $fh;
}
open(STDERR, '>>', "$dir/stderr");
put('pid', $$);
put('args', join('', map { "$_\0" } @ARGV));
my ($query) = ($ARGV[0] // '') =~ /\?(.*)$/s;
my @files;
my $subject = '';
for my $field (split /&/, $query // '') {
    if ($field =~ s/^subject=//) {
        $field =~ s/%([0-9A-Fa-f]{2})/chr(hex($1))/ge;
        $subject = $field;
    }
    next unless $field =~ s/^attach=//;
    $field =~ s/%([0-9A-Fa-f]{2})/chr(hex($1))/ge;
    push @files, $field;
}
{
    open(my $log, '>>', "$dir/messages") or die "cannot write messages";
    binmode $log;
    my @sizes = map { -s $_ // -1 } @files;
    print $log join('', map { "$_\0" } $subject, scalar(@files), @files, @sizes), "\x1e";
    close $log;
}
for my $k (0 .. $#files) {
    my $file = $files[$k];
    my $data = '';
    if (open(my $in, '<', $file)) {
        binmode $in;
        local $/;
        $data = <$in> // '';
        close $in;
    }
    put("seen-$k", $data);
    if ($file =~ /\.jpe?g$/i) {
        my @size;
        for my $field ('width', 'height') {
            open(my $vh, '-|', 'vipsheader', '-f', $field, $file) or next;
            my $value = <$vh> // '';
            close $vh;
            chomp $value;
            push @size, $value;
        }
        put("size-$k", join('x', @size));
    }
}
put('attachments', join('', map { "$_\0" } @files));
if (-e "$dir/hold") {
    select(undef, undef, undef, 0.02) until -e "$dir/release";
}
my $code = 0;
if (open(my $fh, '<', "$dir/exitcode")) { $code = <$fh> + 0; close $fh; }
put('done', '');
exit $code;
)";

void WriteExecutable(const QString& path, const QByteArray& text) {
    testing_support::WriteFile(path, text);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

// The old value is read before the new one goes in. A variable that was set but empty still fills
// m_old, so it comes back empty rather than unset.
ScopedEnv::ScopedEnv(const char* name, const QByteArray& value) : m_name(name) {
    if (qEnvironmentVariableIsSet(name))
        m_old = qgetenv(name);
    qputenv(name, value);
}

ScopedEnv::ScopedEnv(const char* name, std::nullopt_t) : m_name(name) {
    if (qEnvironmentVariableIsSet(name))
        m_old = qgetenv(name);
    qunsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (m_old)
        qputenv(m_name.constData(), *m_old);
    else
        qunsetenv(m_name.constData());
}

// m_dir is declared before m_strDir, so the temporary folder exists when its path is resolved. The
// other paths build on Dir(), which needs m_strDir first.
MailRecorder::MailRecorder() : m_strDir(QFileInfo(m_dir.path()).canonicalFilePath()) {
    QDir().mkpath(TempDir());
    QDir().mkpath(WorkDir());
    WriteExecutable(Dir() + "/recorder", kRecorderScript);
    m_env.push_back(std::make_unique<ScopedEnv>("MAILER", QFile::encodeName(Dir() + "/recorder")));
    m_env.push_back(std::make_unique<ScopedEnv>("TMPDIR", QFile::encodeName(TempDir())));
    // A user of its own: the options dialog opens with the choices of this recorder's earlier
    // sends, not with another's.
    QDir().mkpath(Dir() + "/config");
    m_env.push_back(
        std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", QFile::encodeName(Dir() + "/config")));
    m_oldCurrent = QDir::currentPath();
    QDir::setCurrent(WorkDir());
}

// Release comes first because a held script would otherwise poll for the release file without end.
// The current folder is left before m_dir, destroyed after this body, removes it.
MailRecorder::~MailRecorder() {
    Release();
    QDir::setCurrent(m_oldCurrent);
    // Newest first matters when a variable was changed twice: after PutFakeXdgEmailFirst and
    // HideXdgEmail, the second entry restores the fakebin PATH and the first then restores the
    // original.
    while (!m_env.empty())
        m_env.pop_back();
}

QString MailRecorder::PrivateRoot() const {
    return TempDir() + "/ostrel-" + QString::number(::geteuid());
}

// The script reads this file just before it exits, after any hold, so the code can still be set
// while it waits. Without the file it exits with 0.
void MailRecorder::SetExitCode(int code) {
    testing_support::WriteFile(Dir() + "/exitcode", QByteArray::number(code));
}

void MailRecorder::Hold() {
    testing_support::WriteFile(Dir() + "/hold", {});
}

// Nothing is written without a hold file: a leftover release file would let a run after a later
// Hold pass straight through.
void MailRecorder::Release() {
    if (QFile::exists(Dir() + "/hold"))
        testing_support::WriteFile(Dir() + "/release", {});
}

void MailRecorder::PutFakeXdgEmailFirst(int code) {
    WriteExecutable(Dir() + "/fakebin/xdg-email",
                    "#!/bin/sh\nexit " + QByteArray::number(code) + "\n");
    // The old PATH stays behind the fake folder, so /usr/bin becomes <dir>/fakebin:/usr/bin and
    // other programs are still found.
    m_env.push_back(std::make_unique<ScopedEnv>("PATH", QFile::encodeName(Dir() + "/fakebin") +
                                                            ':' + qgetenv("PATH")));
}

// The whole PATH is replaced, so other programs looked up by name, such as the script's
// vipsheader, are hidden too.
void MailRecorder::HideXdgEmail() {
    QDir().mkpath(Dir() + "/emptybin");
    m_env.push_back(std::make_unique<ScopedEnv>("PATH", QFile::encodeName(Dir() + "/emptybin")));
}

void MailRecorder::NoMailProgram() {
    for (const char* variable : {"MAILER", "XDG_CURRENT_DESKTOP", "KDE_FULL_SESSION",
                                 "KDE_SESSION_VERSION", "GNOME_DESKTOP_SESSION_ID",
                                 "MATE_DESKTOP_SESSION_ID", "DESKTOP_SESSION", "XDG_RUNTIME_DIR"})
        m_env.push_back(std::make_unique<ScopedEnv>(variable, std::nullopt));
    // These point at empty folders instead of being unset, because an unset XDG_DATA_DIRS or
    // XDG_CONFIG_DIRS falls back to the system's own folders.
    for (const char* variable :
         {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "HOME"}) {
        const QString folder = Dir() + "/desktop/" + QString::fromLatin1(variable);
        QDir().mkpath(folder);
        m_env.push_back(std::make_unique<ScopedEnv>(variable, QFile::encodeName(folder)));
    }
    // xdg-email would try the well-known web browsers for the address.
    m_env.push_back(std::make_unique<ScopedEnv>("BROWSER", "/bin/false"));
}

// The script writes attachments after its snapshots and before it waits on hold. A held program
// therefore has Ran() true and Done() false.
bool MailRecorder::Ran() const {
    return QFile::exists(Dir() + "/attachments");
}
bool MailRecorder::Done() const {
    return QFile::exists(Dir() + "/done");
}
// Gives 0 as long as the script has not written its pid.
qint64 MailRecorder::Pid() const {
    return Read("pid").toLongLong();
}

QStringList MailRecorder::Attachments() const {
    QStringList paths;
    const QByteArray all = Read("attachments");
    // Each path ends in a NUL, so two paths split into three parts, the last of them empty and
    // dropped.
    for (const QByteArray& path : all.split('\0'))
        if (!path.isEmpty())
            paths.append(QFile::decodeName(path));
    return paths;
}

QList<QByteArray> MailRecorder::AttachmentBytes() const {
    QList<QByteArray> paths = Read("attachments").split('\0');
    paths.removeAll(QByteArray());
    return paths;
}

// The index counts attachments from 0. A file the script could not open and an index without a
// snapshot both give empty bytes.
QByteArray MailRecorder::SeenBytes(int index) const {
    return Read("seen-" + QString::number(index));
}

// "640x480" becomes QSize(640, 480). An attachment that is not a JPEG has no size file, which
// splits into one part and gives an invalid QSize.
QSize MailRecorder::SeenPixelSize(int index) const {
    const QList<QByteArray> parts = Read("size-" + QString::number(index)).split('x');
    return parts.size() == 2 ? QSize(parts[0].toInt(), parts[1].toInt()) : QSize();
}

QList<RecordedMessage> MailRecorder::Messages() const {
    QList<RecordedMessage> messages;
    for (const QByteArray& record : Read("messages").split('\x1e')) {
        if (record.isEmpty())
            continue;
        // The fields are subject, count, the paths, then the sizes. With two files, the second has
        // its path in field 3 and its size in field 5 (2 + 2 + 1). A file the script did not find
        // has size -1.
        QList<QByteArray> fields = record.split('\0');
        fields.removeLast(); // after the last terminator
        RecordedMessage message;
        message.subject = QString::fromUtf8(fields.value(0));
        const int count = fields.value(1).toInt();
        for (int i = 0; i < count; ++i) {
            message.attachments.append(QFile::decodeName(fields.value(2 + i)));
            message.sizes.push_back(fields.value(2 + count + i).toLongLong());
        }
        messages.append(message);
    }
    return messages;
}

// A missing file reads as empty, so the query methods can be called before the program has run.
QByteArray MailRecorder::Read(const QString& name) const {
    QFile file(Dir() + '/' + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool HasChildProcesses() {
    siginfo_t info{};
    // WNOHANG returns 0 at once even if the children are still running, and WNOWAIT leaves a
    // zombie for its real waiter. Only ECHILD means there is no child.
    return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0 || errno != ECHILD;
}

QStringList EntriesBelow(const QString& folder) {
    QStringList entries;
    // Hidden and System bring in dot files, pipes and broken links, which would otherwise go
    // unnoticed. The iterator promises no order, hence the sort below.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(QDir(folder).relativeFilePath(it.next()));
    entries.sort();
    return entries;
}

} // namespace mail_testing
