#include "tests/mail/DesktopMail.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>
#include <unistd.h>

namespace mail_testing {

namespace {

// One script for every stand-in, which one it is decided by its file name. perl is part of every
// Debian system.
constexpr char kStandInScript[] = R"(#!/usr/bin/perl
use strict;
use warnings;
use Cwd qw(getcwd);
(my $bin = $0) =~ s{/[^/]*$}{};
(my $dir = $bin) =~ s{/[^/]*$}{};
(my $me = $0) =~ s{.*/}{};
open(STDERR, '>>', "$dir/stderr");

sub put {
    my ($name, $bytes) = @_;
    open(my $fh, '>', "$dir/record/$name") or die "cannot write $name";
    binmode $fh;
    print $fh $bytes;
    close $fh;
}
sub unescape {
    my ($text) = @_;
    $text =~ s/%([0-9A-Fa-f]{2})/chr(hex($1))/ge;
    return $text;
}
sub relative {
    my ($path) = @_;
    return $path =~ m{^/} ? $path : getcwd() . "/$path";
}
# The attach= fields of a mailto address; a value may also be a file URL.
sub mailto_attachments {
    my ($address) = @_;
    my ($query) = ($address // '') =~ /\?(.*)$/s;
    my @found;
    for my $field (split /&/, $query // '') {
        next unless $field =~ s/^attach=//;
        my $value = unescape($field);
        $value = unescape($1) if $value =~ m{^file://(/.*)$}s;
        push @found, relative($value);
    }
    return @found;
}
# Thunderbird's -compose argument: key=value pairs split at commas outside quotes, where a quote
# opens right after '=' and closes before a comma or the end; then the attachment list is split
# at every comma, and each entry is an absolute path or a URL relative to the current folder.
sub thunderbird_attachments {
    my ($original) = @_;
    my ($data, $quote, $previous) = ('', '', '');
    my @chars = split //, $original // '';
    for my $i (0 .. $#chars) {
        my $char = $chars[$i];
        my $next = $i < $#chars ? $chars[$i + 1] : '';
        if ($char eq $quote && ($next eq ',' || $next eq '')) {
            $quote = '';
            $data .= $char;
        } elsif (($char eq "'" || $char eq '"') && $previous eq '=') {
            $quote = $char if $quote eq '';
            $data .= $char;
        } elsif ($char eq ',') {
            $data .= $quote eq '' ? "\x01" : $char;
        } else {
            $data .= $char;
        }
        $previous = $char;
    }
    my %args;
    for my $pair (reverse split /\x01/, $data, -1) {
        my $at = index($pair, '=');
        next if $at < 0;
        my ($name, $value) = (substr($pair, 0, $at), substr($pair, $at + 1));
        if (length($value) >= 2 && $value =~ /^'/ && $value =~ /'$/) {
            $value = substr($value, 1, length($value) - 2);
        } else {
            $value = unescape($value);
        }
        $args{$name} = $value;
    }
    return () unless defined $args{attachment} && $args{attachment} ne '';
    # resolveURI: an absolute path as it is, a file URL by its decoded path, else a URL
    # relative to the current folder.
    return map {
        m{^/} ? $_ : m{^file://(/.*)$}s ? unescape($1) : getcwd() . '/' . unescape($_)
    } split /,/, $args{attachment}, -1;
}
# claws-mail and sylpheed: --compose [address], --attach takes arguments up to one that is empty
# or starts with a dash; a relative one lies in the starting folder.
sub compose_attach_attachments {
    my @args = @_;
    my @found;
    for (my $i = 0; $i < @args; $i++) {
        if ($args[$i] =~ /^--compose/) {
            my $next = $args[$i + 1];
            $i++ if defined $next && $next ne '' && $next !~ /^-/;
        } elsif ($args[$i] =~ /^--attach/) {
            while ($i + 1 < @args && $args[$i + 1] ne '' && $args[$i + 1] !~ /^-/) {
                my $file = $args[++$i];
                $file = unescape($1) if $me eq 'claws-mail' && $file =~ m{^file://(/.*)$}s;
                push @found, relative($file);
            }
        }
    }
    return @found;
}
# mutt and neomutt: everything before "--" is options; -a takes its argument and, from then on,
# every argument that is no option; after "--" come addresses.
sub mutt_attachments {
    my @args = @_;
    my $end = scalar @args;
    for my $i (0 .. $#args) {
        if ($args[$i] eq '--') { $end = $i; last; }
    }
    my @found;
    my $attaching = 0;
    for (my $i = 0; $i < $end; $i++) {
        my $arg = $args[$i];
        if ($arg eq '-a') {
            $attaching = 1;
            push @found, relative($args[++$i]) if $i + 1 < $end;
        } elsif ($arg =~ /^-./) {
            $i++ if $arg =~ /^-[AbcFfdHimQse]$/;
        } elsif ($attaching) {
            push @found, relative($arg);
        }
    }
    return @found;
}

# KMail: an argument after "--attach" is a file until one starts with "--", holds an '@' or
# starts with "mailto:"; a file is trimmed and made a URL (an absolute path as it is, a file URL
# by its decoded path, anything else in the current folder). A mailto address is decoded as a
# whole first, then read as a URL whose query ends at '#' and whose values are decoded again.
sub kmail_url {
    my ($text) = @_;
    $text =~ s/^\s+|\s+$//g;
    return $text if $text =~ m{^/};
    return unescape($1) if $text =~ m{^file://(/.*)$}s;
    return getcwd() . "/$text";
}
sub kmail_attachments {
    my @args = @_;
    my %takesValue = map { $_ => 1 } qw(--subject -s --cc -c --bcc -b --replyTo --header -h
                                        --msg --body --html --identity --view);
    my (@found, @positional);
    my $attaching = 0;
    for (my $i = 0; $i < @args; $i++) {
        my $arg = $args[$i];
        if ($arg eq '--attach') { $attaching = 1; next; }
        $attaching = 0 if $arg =~ /^--/ || $arg =~ /@/ || $arg =~ /^mailto:/;
        if ($attaching) { push @found, kmail_url($arg); next; }
        if ($arg =~ /^-./) {
            die "unknown option $arg" unless $takesValue{$arg};
            $i++;
            next;
        }
        push @positional, $arg;
    }
    for my $arg (@positional) {
        if ($arg =~ /^mailto:/i) {
            my ($query) = unescape($arg) =~ /\?([^#]*)/s;
            for my $field (split /&/, $query // '') {
                my ($key, $value) = split /=/, $field, 2;
                next unless defined $value && $key =~ /^attach(ment)?$/i;
                $value = unescape($value);
                push @found, kmail_url($value) if $value ne '';
            }
        } elsif ($arg =~ m{^[A-Za-z][A-Za-z0-9+.-]*:}) {
            push @found, kmail_url($arg);
        }
    }
    return @found;
}

if ($me eq 'term') {
    # A terminal emulator: -e PROGRAM ARGS...
    die "no -e" unless @ARGV >= 2 && $ARGV[0] eq '-e';
    shift @ARGV;
    exec { $ARGV[0] } @ARGV or die "cannot run $ARGV[0]";
}

my @files;
if ($me eq 'thunderbird') {
    die "no -compose" unless @ARGV == 2 && $ARGV[0] eq '-compose';
    @files = thunderbird_attachments($ARGV[1]);
} elsif ($me eq 'claws-mail' || $me eq 'sylpheed') {
    @files = compose_attach_attachments(@ARGV);
} elsif ($me eq 'kmail') {
    @files = kmail_attachments(@ARGV);
} elsif ($me eq 'mutt' || $me eq 'neomutt') {
    @files = mutt_attachments(@ARGV);
} else {
    @files = mailto_attachments($ARGV[0]);
}
put('pid', $$);
put('args', join('', map { "$_\0" } @ARGV));
for my $k (0 .. $#files) {
    if (-f $files[$k] && open(my $in, '<', $files[$k])) {
        binmode $in;
        local $/;
        put("seen-$k", <$in> // '');
        close $in;
    }
}
put('attachments', join('', map { "$_\0" } @files));
if (-e "$dir/hold") {
    my $until = time + 30;
    select(undef, undef, undef, 0.05) until -e "$dir/release" || time > $until;
}
put('done', '');
exit 0;
)";

// The script is started directly through its #! line, so it needs the execute bit. The text is
// written first because setPermissions needs an existing file.
void WriteExecutable(const QString& path, const QByteArray& text) {
    testing_support::WriteFile(path, text);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The variables a desktop session sets that would lead xdg-email elsewhere.
constexpr const char* kUnset[] = {
    "MAILER",
    "XDG_CURRENT_DESKTOP",
    "KDE_FULL_SESSION",
    "KDE_SESSION_VERSION",
    "GNOME_DESKTOP_SESSION_ID",
    "MATE_DESKTOP_SESSION_ID",
    "DESKTOP_SESSION",
    "DBUS_SESSION_BUS_ADDRESS",
    "WAYLAND_DISPLAY",
    "XDG_RUNTIME_DIR",
    "TERMINAL",
};

} // namespace

// The name serves three times: as the script's file name, by which the script picks its parser, as
// the name of the .desktop file, and as the handler in mimeapps.list. "mailer" and "evolution"
// match no branch of the script and so get its mailto parser. A name changed here must change in
// the script too.
const char* DesktopMail::Name(Program program) {
    switch (program) {
    case Thunderbird:
        return "thunderbird";
    case Mailer:
        return "mailer";
    case Evolution:
        return "evolution";
    case ClawsMail:
        return "claws-mail";
    case Sylpheed:
        return "sylpheed";
    case Mutt:
        return "mutt";
    case Neomutt:
        return "neomutt";
    case Kmail:
        return "kmail";
    }
    // Reached only by a value outside the enum, since every enumerator returns above.
    return "";
}

// The path is made canonical because the script builds absolute paths with getcwd, which has links
// resolved; with a linked temporary folder the two would differ as text. m_dir is declared before
// m_strDir, so it exists when its path is asked for here.
DesktopMail::DesktopMail(Program program, const char* currentDesktop)
    : m_strDir(QFileInfo(m_dir.path()).canonicalFilePath()) {
    // The script's put creates no folder and dies if record is missing, so it has to be there
    // before the first run. mkpath makes the parents too, so /data comes with /data/applications.
    for (const char* sub : {"/work", "/tmp", "/record", "/home", "/data/applications", "/config",
                            "/system-data", "/system-config"})
        QDir().mkpath(Dir() + sub);
    // A Latin-1 conversion is enough, as the names are plain ASCII.
    const QString name = QString::fromLatin1(Name(program));
    const QString bin = Dir() + "/bin/";
    // The script finds the fixture by cutting the last two parts off its own path: Dir()/bin/mutt
    // gives Dir()/bin, then Dir(). It must therefore lie exactly one folder below Dir().
    WriteExecutable(bin + name, kStandInScript);
    // Under the name "term" the same script acts as the terminal: it drops -e and replaces itself
    // with the program that follows, so it writes no record of its own.
    WriteExecutable(bin + "term", kStandInScript);

    // This comes before the settings below, because MAILER, XDG_CURRENT_DESKTOP and TERMINAL are
    // in the list and may be given a value again further down.
    for (const char* variable : kUnset)
        m_env.push_back(std::make_unique<ScopedEnv>(variable, std::nullopt));
    // Each setting is kept in m_env, so it lasts until the destructor takes it out.
    const auto set = [this](const char* variable, const QString& value) {
        m_env.push_back(std::make_unique<ScopedEnv>(variable, QFile::encodeName(value)));
    };
    set("HOME", Dir() + "/home");
    set("XDG_DATA_HOME", Dir() + "/data");
    set("XDG_CONFIG_HOME", Dir() + "/config");
    set("XDG_DATA_DIRS", Dir() + "/system-data");
    set("XDG_CONFIG_DIRS", Dir() + "/system-config");
    set("TMPDIR", TempDir());
    set("BROWSER", "/bin/false"); // no web browser takes the address instead
    // With null the variable stays as the loop above left it.
    if (currentDesktop)
        set("XDG_CURRENT_DESKTOP", QString::fromLatin1(currentDesktop));
    // xdg-open hands addresses to their handler only on a desktop with a display; none is ever
    // opened.
    set("DISPLAY", ":7913");
    if (program == Mailer) {
        set("MAILER", bin + name);
    } else {
        const bool terminal = program == Mutt || program == Neomutt;
        // The default handler is named by its file name, for example kmail.desktop, and must equal
        // the name of the file written next into data/applications.
        testing_support::WriteFile(
            Dir() + "/config/mimeapps.list",
            "[Default Applications]\nx-scheme-handler/mailto=" + name.toUtf8() + ".desktop\n");
        // The Exec path is absolute because bin is not put on PATH. %u stands for the mailto
        // address; the script's thunderbird branch wants -compose instead, which xdg-email
        // supplies itself when it recognises Thunderbird as the handler.
        testing_support::WriteFile(Dir() + "/data/applications/" + name + ".desktop",
                                   "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() +
                                       "\nExec=" + QFile::encodeName(bin + name) +
                                       " %u\nTerminal=" + (terminal ? "true" : "false") +
                                       "\nMimeType=x-scheme-handler/mailto;\n");
        // Set only for the terminal programs; for the others TERMINAL stays cleared.
        if (terminal)
            set("TERMINAL", bin + "term");
    }
    // Remembered before the change, for the destructor. A program started from here inherits the
    // work folder, so the script's getcwd turns a relative attachment a.txt into WorkDir()/a.txt.
    m_oldCurrent = QDir::currentPath();
    QDir::setCurrent(WorkDir());
}

DesktopMail::~DesktopMail() {
    Release();
    QDir::setCurrent(m_oldCurrent);
    // Taken off from the back, so that the settings end in reverse order. A variable that was
    // cleared and then set has two entries, and the later one must go first for the earlier one to
    // have the last word.
    while (!m_env.empty())
        m_env.pop_back();
}

// Only composes the path, for example .../tmp/ostrel-1000 for user 1000, and creates nothing. It
// has to match the folder the tested code chooses under TMPDIR.
QString DesktopMail::PrivateRoot() const {
    return TempDir() + "/ostrel-" + QString::number(::geteuid());
}

// The script looks for this mark once, after it has recorded the attachments, so call Hold before
// the mail is sent. Only the file's existence counts, not its content.
void DesktopMail::Hold() {
    testing_support::WriteFile(Dir() + "/hold", {});
}

// Does nothing without an earlier Hold. The release mark is not removed again, so a Hold after a
// Release no longer stops a later run.
void DesktopMail::Release() {
    if (QFile::exists(Dir() + "/hold"))
        testing_support::WriteFile(Dir() + "/release", {});
}

// The attachment list is written after pid, args and the seen files, so once this is true those
// records are in place.
bool DesktopMail::Ran() const {
    return QFile::exists(Dir() + "/record/attachments");
}

// Written last, after the hold is over, whether by Release or because the time ran out. It stays
// false when the script dies on a command line it does not accept.
bool DesktopMail::Done() const {
    return QFile::exists(Dir() + "/record/done");
}

// Gives 0 while there is no record. Wait for Ran before passing it to kill, where 0 would mean the
// caller's own process group.
qint64 DesktopMail::Pid() const {
    return Record("pid").toLongLong();
}

// Each path ends with a zero byte, so "a\0b\0" splits into a, b and an empty piece, which is
// dropped. The script resolves each attachment to an absolute path, so no real entry is empty and
// the positions match those of SeenBytes.
QStringList DesktopMail::Attachments() const {
    QStringList paths;
    for (const QByteArray& path : Record("attachments").split('\0'))
        if (!path.isEmpty())
            paths.append(QFile::decodeName(path));
    return paths;
}

// Skips decodeName, so that a name which is not valid in the file system's encoding can still be
// compared byte for byte.
QList<QByteArray> DesktopMail::AttachmentBytes() const {
    QList<QByteArray> paths = Record("attachments").split('\0');
    paths.removeAll(QByteArray());
    return paths;
}

// The script writes this file for an empty attachment too, so Read tells an empty file from one
// that could not be opened; SeenBytes gives an empty array for both.
bool DesktopMail::Read(int index) const {
    return QFile::exists(Dir() + "/record/seen-" + QString::number(index));
}

// index counts from 0 in the order of Attachments: 1 reads seen-1, the second one.
QByteArray DesktopMail::SeenBytes(int index) const {
    return Record("seen-" + QString::number(index));
}

// Unlike the attachment list this keeps empty pieces, since an empty argument is a real one:
// "a\0\0b\0" gives a, an empty argument and b. Without arguments the single empty piece is removed
// and the list is empty.
QList<QByteArray> DesktopMail::Arguments() const {
    QList<QByteArray> arguments = Record("args").split('\0');
    if (!arguments.isEmpty())
        arguments.removeLast(); // after the last terminator
    return arguments;
}

// A missing record and an empty one both give an empty array. Ask Ran, Done or Read where the
// difference matters.
QByteArray DesktopMail::Record(const QString& name) const {
    QFile file(Dir() + "/record/" + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace mail_testing
