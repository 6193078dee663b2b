// mutt and neomutt are terminal programs: the hand-off starts them inside the user's terminal
// emulator, which then becomes the mail program itself, with the files after "-a".
#include "mail/DesktopMail.h"
#include "platform/mapi/MapiSendMail.h"
#include "support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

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

TEST_P(TerminalMailProgramTest, RunsInsideTheTerminalWithTheFilesAfterDashA) {
    DesktopMail desktop(GetParam());
    const QString terminal = desktop.Dir() + "/bin/term";
    testing_support::WriteFile(terminal, kRecordingTerminal);
    ASSERT_TRUE(QFile::setPermissions(terminal, QFile::ReadOwner | QFile::ExeOwner));
    const QStringList paths{desktop.WorkDir() + "/notes.txt", desktop.WorkDir() + "/-a trip.jpg"};
    testing_support::WriteFile(paths[0], "notes");
    testing_support::WriteFile(paths[1], "trip");

    ASSERT_EQ(platform::mapi::SendMail(paths), platform::mapi::SendMailResult::Success);
    ASSERT_TRUE(testing_support::WaitFor([&] { return desktop.Ran(); }));
    const QList<QByteArray> started = Fields(desktop.Dir() + "/record/terminal");
    ASSERT_FALSE(started.isEmpty()) << "the terminal was not started";
    const QByteArray program =
        QFile::encodeName(desktop.Dir() + "/bin/") + DesktopMail::Name(GetParam());
    EXPECT_EQ(started.mid(1), (QList<QByteArray>{"-e", program, "-a", QFile::encodeName(paths[0]),
                                                 QFile::encodeName(paths[1]), "--"}));
    // The mail program took the terminal's place, so it runs inside it.
    EXPECT_EQ(started[0].toLongLong(), desktop.Pid());
    EXPECT_EQ(desktop.Attachments(), paths);
    EXPECT_EQ(desktop.SeenBytes(1), "trip");
}

INSTANTIATE_TEST_SUITE_P(MailProgramsTest, TerminalMailProgramTest,
                         ::testing::Values(DesktopMail::Mutt, DesktopMail::Neomutt),
                         [](const ::testing::TestParamInfo<DesktopMail::Program>& info) {
                             return std::string(DesktopMail::Name(info.param));
                         });

} // namespace
