// mutt and neomutt are terminal programs: the hand-off starts them inside the user's terminal
// emulator, which then becomes the mail program itself, with the files after "-a".
#include "platform/mapi/MapiSendMail.h"
#include "tests/mail/DesktopMail.h"
#include "tests/support/TestSupport.h"

#include "platform/base/PathText.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using mail_testing::DesktopMail;

namespace {

// A terminal emulator that records how it was started and its process id, then runs the
// program after "-e" in its own place, as "xterm -e" does.
constexpr char kRecordingTerminal[] = R"(#!/usr/bin/perl
use strict;
use warnings;
(my $dir = $0) =~ s{/bin/[^/]*$}{};
open(my $fh, '>', "$dir/record/terminal") or die "cannot record";
print $fh join('', "$$\0", map { "$_\0" } @ARGV);
close $fh;
die "no -e" unless @ARGV >= 2 && shift(@ARGV) eq '-e';
exec { $ARGV[0] } @ARGV or die "cannot run $ARGV[0]";
)";

QList<QByteArray> Fields(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> fields = file.readAll().split('\0');
    if (!fields.isEmpty() && fields.last().isEmpty())
        fields.removeLast();
    return fields;
}

class TerminalMailProgramTest : public ::testing::TestWithParam<DesktopMail::Program> {};

// What the terminal was asked to run, and, of it, the arguments after "-a" up to "--".
struct Started {
    QList<QByteArray> line;
    QList<QByteArray> files;
};

Started StartedLine(const DesktopMail& desktop) {
    Started started;
    started.line = Fields(desktop.Dir() + "/record/terminal");
    const qsizetype from = started.line.indexOf("-a");
    const qsizetype to = started.line.indexOf("--");
    if (from >= 0 && to > from)
        started.files = started.line.mid(from + 1, to - from - 1);
    return started;
}

// The paths as the program resolved them, without the "./" it was given.
QStringList Cleaned(QStringList paths) {
    for (QString& path : paths)
        path = QDir::cleanPath(path);
    return paths;
}

void WriteTerminal(const DesktopMail& desktop) {
    const QString terminal = desktop.Dir() + "/bin/term";
    testing_support::WriteFile(terminal, kRecordingTerminal);
    ASSERT_TRUE(QFile::setPermissions(terminal, QFile::ReadOwner | QFile::ExeOwner));
}

TEST_P(TerminalMailProgramTest, RunsInsideTheTerminalWithTheFilesAfterDashA) {
    DesktopMail desktop(GetParam());
    WriteTerminal(desktop);
    const QStringList paths{desktop.WorkDir() + "/notes.txt", desktop.WorkDir() + "/-a trip.jpg"};
    testing_support::WriteFile(paths[0], "notes");
    testing_support::WriteFile(paths[1], "trip");

    ASSERT_EQ(platform::mapi::SendMail(paths), platform::mapi::SendMailResult::Success);
    ASSERT_TRUE(testing_support::WaitFor([&] { return desktop.Ran(); }));
    const Started started = StartedLine(desktop);
    ASSERT_FALSE(started.line.isEmpty()) << "the terminal was not started";
    const QByteArray program =
        QFile::encodeName(desktop.Dir() + "/bin/") + DesktopMail::Name(GetParam());
    ASSERT_GE(started.line.size(), 2);
    EXPECT_EQ(started.line[1], "-e");
    EXPECT_EQ(started.line.mid(started.line.indexOf(program)),
              (QList<QByteArray>{program, "-a", "notes.txt", "./-a trip.jpg", "--"}));
    // The mail program took the terminal's place, so it runs inside it.
    EXPECT_EQ(started.line[0].toLongLong(), desktop.Pid());
    EXPECT_EQ(Cleaned(desktop.Attachments()), paths);
    EXPECT_EQ(desktop.SeenBytes(1), "trip");
}

// A terminal mail program stays for as long as the user writes: several messages must not hold
// the host the whole bound once for each, and each terminal opens at once after the one before.
TEST_P(TerminalMailProgramTest, AProgramThatStaysHoldsTheHostASecondAtMost) {
    DesktopMail desktop(GetParam());
    WriteTerminal(desktop);
    desktop.Hold();
    const QString path = desktop.WorkDir() + "/notes.txt";
    testing_support::WriteFile(path, "notes");
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(platform::mapi::SendMail({path}), platform::mapi::SendMailResult::Success);
    const qint64 elapsed = clock.elapsed();
    ASSERT_TRUE(testing_support::WaitFor([&] { return desktop.Ran(); }));
    EXPECT_FALSE(desktop.Done()) << "the program did not stay";
    // The second's bound and a margin for the handler query on a loaded machine; the whole
    // bound would be over 5 s.
    EXPECT_LT(elapsed, 1000 + 2500);
    desktop.Release();
}

// mutt and neomutt list attachments by the path they got, cut after 40 columns: started in the
// files' folder, they get paths that end in the name and start as near it as the folders allow.
TEST_P(TerminalMailProgramTest, ListsFilesByPathsThatShowTheirNames) {
    struct Case {
        const char* what;
        QStringList files; // under the fixture's folder
        QList<QByteArray> given;
    };
    const QList<Case> cases = {
        {"one folder",
         {"work/a long folder name/Anna, Tom.jpg", "work/a long folder name/-x"},
         {"Anna, Tom.jpg", "./-x"}},
        {"one copy to a folder",
         {"tmp/box/k1/Ferien in Zürich.jpg", "tmp/box/k2/clip.avi", "tmp/box/k3/-n.txt"},
         {"k1/Ferien in Zürich.jpg", "k2/clip.avi", "k3/-n.txt"}},
        {"two folders side by side",
         {"work/docs/notes.txt", "work/docs/p%20x.txt", "work/other/amp&x=1.txt"},
         {"docs/notes.txt", "docs/p%20x.txt", "other/amp&x=1.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DesktopMail desktop(GetParam());
        WriteTerminal(desktop);
        QStringList paths;
        for (const QString& file : c.files) {
            paths << desktop.Dir() + '/' + file;
            testing_support::WriteFile(paths.last(), file.toUtf8());
        }

        ASSERT_EQ(platform::mapi::SendMail(paths), platform::mapi::SendMailResult::Success);
        ASSERT_TRUE(testing_support::WaitFor([&] { return desktop.Ran(); }));
        EXPECT_EQ(StartedLine(desktop).files, c.given);
        // The program resolved them in the folder it was started in, to the files themselves.
        EXPECT_EQ(Cleaned(desktop.Attachments()), paths);
        for (int k = 0; k < c.files.size(); ++k)
            EXPECT_EQ(desktop.SeenBytes(k), c.files[k].toUtf8());
    }
}

// The parameter naming an attachment in a MIME message, decoded: RFC 2231's filename*= in the
// charset it declares, or a plain filename=.
QStringList AttachmentNames(const QByteArray& message) {
    QStringList names;
    static const QRegularExpression extended(
        QStringLiteral("filename\\*=([A-Za-z0-9_-]+)'[^']*'([^;\\s]+)"));
    static const QRegularExpression plain(QStringLiteral("filename=\"([^\"]*)\""));
    const QString text = QString::fromLatin1(message);
    for (const QString& line : text.split(u'\n')) {
        if (const QRegularExpressionMatch m = extended.match(line); m.hasMatch()) {
            QStringDecoder decode(m.captured(1).toLatin1().constData());
            names << (decode.isValid()
                          ? decode(QByteArray::fromPercentEncoding(m.captured(2).toLatin1()))
                          : QStringLiteral("(no such charset)"));
        } else if (const QRegularExpressionMatch p = plain.match(line); p.hasMatch()) {
            names << p.captured(1);
        }
    }
    return names;
}

// What the real program makes of the files it is handed: run in batch mode with the very files
// after -a, its message goes to a recording sendmail and the attachments' names are read back.
// A name that is not UTF-8 broke in both (mutt labelled the byte as UTF-8, neomutt wrote U+FFFD).
TEST_P(TerminalMailProgramTest, TheRealProgramNamesALatin1NamedFileByItsLetters) {
    const QString real = QStandardPaths::findExecutable(DesktopMail::Name(GetParam()),
                                                        {"/usr/local/bin", "/usr/bin", "/bin"});
    ASSERT_FALSE(real.isEmpty()) << DesktopMail::Name(GetParam()) << " is not installed";
    DesktopMail desktop(GetParam());
    WriteTerminal(desktop);
    const QByteArray folder = QFile::encodeName(desktop.WorkDir());
    QStringList paths;
    for (const QByteArray& name : {QByteArray("caf\xe9.txt"), QByteArray("caf\xe9 \xfc.jpg")}) {
        paths << platform::PathFromNative(folder + '/' + name);
        const int fd = ::open((folder + '/' + name).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, name.constData(), name.size()), name.size());
        ::close(fd);
    }
    ASSERT_EQ(platform::mapi::SendMail(paths), platform::mapi::SendMailResult::Success);
    ASSERT_TRUE(testing_support::WaitFor([&] { return desktop.Ran(); }));
    const QStringList handed = desktop.Attachments();
    ASSERT_EQ(handed.size(), 2);

    const QString sendmail = desktop.Dir() + "/bin/sendmail";
    testing_support::WriteFile(sendmail, "#!/bin/sh\ncat > \"$0.message\"\n");
    ASSERT_TRUE(QFile::setPermissions(sendmail, QFile::ReadOwner | QFile::ExeOwner));
    QStringList line{"-n",
                     "-F",
                     "/dev/null",
                     "-e",
                     "set sendmail=\"" + sendmail + "\"",
                     "-e",
                     "set use_from from=me@example.com",
                     "-s",
                     "photos",
                     "-a"};
    line << handed << "--"
         << "you@example.com";
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", desktop.Dir());
    env.insert("LC_ALL", "C.UTF-8");
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(real, line);
    program.write("the photos\n");
    program.closeWriteChannel();
    ASSERT_TRUE(program.waitForFinished(30000));
    const QByteArray output = program.readAll();
    EXPECT_EQ(program.exitCode(), 0) << output.toStdString();
    QFile message(sendmail + ".message");
    ASSERT_TRUE(message.open(QIODevice::ReadOnly)) << output.toStdString();
    EXPECT_EQ(AttachmentNames(message.readAll()),
              (QStringList{QString::fromUtf8("café.txt"), QString::fromUtf8("café ü.jpg")}));
    for (const QString& path : paths)
        ::unlink(platform::NativePath(path).constData()); // the fixture's clean-up uses Qt names
}

INSTANTIATE_TEST_SUITE_P(MailProgramsTest, TerminalMailProgramTest,
                         ::testing::Values(DesktopMail::Mutt, DesktopMail::Neomutt),
                         [](const ::testing::TestParamInfo<DesktopMail::Program>& info) {
                             return std::string(DesktopMail::Name(info.param));
                         });

} // namespace
