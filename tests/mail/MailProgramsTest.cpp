// Every attachment reaches every common mail program: the real xdg-email (and xdg-open) with
// stand-ins found through the test's own mailto handler or MAILER, and the attach command lines of
// the programs that ignore attachments in a mailto address.
#include "platform/base/PathText.h"
#include "platform/base/TempFolder.h"
#include "platform/mapi/MailRoute.h"
#include "platform/mapi/MailerProcess.h"
#include "platform/mapi/MapiSendMail.h"
#include "tests/mail/DesktopMail.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <string>

using mail_testing::DesktopMail;
using platform::mapi::SendMail;
using platform::mapi::SendMailResult;

namespace {

// One row of the table the attachment tests loop over: the label printed on failure, the name the
// file gets on disk, and the name a recipient may see when Thunderbird's list is the carrier. The
// last two differ in two rows: "Anna, Tom.jpg" becomes "Anna_ Tom.jpg", and the closing quote of
// "it's 'quoted'" becomes an underscore.
struct AwkwardName {
    const char* what;
    QString name;
    QString inThunderbirdList; // the name xdg-email's list for Thunderbird can carry
};

// The trailing quote is not last: only before a separating comma does it end the list.
const QList<AwkwardName>& AwkwardNames() {
    // Built once, on the first call, and handed out by reference, so an index k means the same row
    // in ContentOf, in MakeAwkwardFiles and in the tests. A row inserted before "250 bytes" shifts
    // the index 11 that AwkwardNamesAllArriveReadableInOneMessage relies on.
    static const QList<AwkwardName> names = {
        {"comma", "Anna, Tom.jpg", "Anna_ Tom.jpg"},
        {"apostrophe", "Tom's Geburtstag.png", "Tom's Geburtstag.png"},
        {"trailing quote", "it's 'quoted'", "it's 'quoted_"},
        {"double quote", "say \"cheese\".txt", "say \"cheese\".txt"},
        {"equals", "a=b='c'.txt", "a=b='c'.txt"},
        {"percent", "100% sure %41.txt", "100% sure %41.txt"},
        {"ampersand", "this & that&attach=x.txt", "this & that&attach=x.txt"},
        {"question mark", "why?.txt", "why?.txt"},
        {"hash", "#1 #2.txt", "#1 #2.txt"},
        {"leading and trailing spaces", "  spaced out  ", "  spaced out  "},
        {"non-ASCII", "Ferien in Zürich фото 写真.jpg", "Ferien in Zürich фото 写真.jpg"},
        {"250 bytes", QString(u'é').repeated(123) + ".txt", QString(u'é').repeated(123) + ".txt"},
        {"plain", "notes.txt", "notes.txt"},
    };
    return names;
}

// Holds both the index and the name, for example "attachment 12: notes.txt" for the last row, so
// no two files have the same content and a swapped attachment shows up as a mismatch.
QByteArray ContentOf(int k) {
    return "attachment " + QByteArray::number(k) + ": " + AwkwardNames()[k].name.toUtf8();
}

// Writes the files in table order: the path at position k belongs to row k and holds ContentOf(k),
// which lets the callers compare by index.
QStringList MakeAwkwardFiles(const QString& folder) {
    QStringList paths;
    for (int k = 0; k < AwkwardNames().size(); ++k) {
        paths.append(folder + '/' + AwkwardNames()[k].name);
        testing_support::WriteFile(paths.last(), ContentOf(k));
    }
    return paths;
}

// Drives the parameterized tests and also the loop of
// ASubjectReachesEveryProgramBesideItsAttachments, so a program added here is covered by both.
constexpr DesktopMail::Program kEveryProgram[] = {
    DesktopMail::Thunderbird, DesktopMail::Mailer, DesktopMail::Evolution, DesktopMail::ClawsMail,
    DesktopMail::Sylpheed,    DesktopMail::Mutt,   DesktopMail::Neomutt,   DesktopMail::Kmail,
};

// One test per mail program, so that each program's failures show on their own.
class EveryMailProgramTest : public ::testing::TestWithParam<DesktopMail::Program> {};

// GoogleTest accepts only letters, digits and underscores in the name of a parameterized test, so
// a name like claws-mail has to become claws_mail.
std::string ProgramName(const ::testing::TestParamInfo<DesktopMail::Program>& info) {
    std::string name = DesktopMail::Name(info.param);
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

} // namespace

TEST_P(EveryMailProgramTest, AwkwardNamesAllArriveReadableInOneMessage) {
    // Row 11 is the "250 bytes" row: 123 times é at two bytes each makes 246, and ".txt" adds 4.
    // The check stops the test if the table was reordered or if file names are encoded in some
    // other way than two bytes per é.
    ASSERT_EQ(QFile::encodeName(AwkwardNames()[11].name).size(), 250);
    const DesktopMail::Program program = GetParam();
    DesktopMail desktop(program);
    const QStringList paths = MakeAwkwardFiles(desktop.WorkDir());
    QStringList notAttached;

    // The list is checked as well as the result, because SendMail can report Success while leaving
    // a file out; WhatCannotBeCarriedNorReferencedIsNamedAndTheRestGoes shows such a case.
    ASSERT_EQ(SendMail(paths, &notAttached), SendMailResult::Success);
    EXPECT_TRUE(notAttached.isEmpty());
    ASSERT_TRUE(desktop.Ran());
    const QStringList seen = desktop.Attachments();
    // Must be an ASSERT: the loop indexes seen with the positions of paths, and a shorter list
    // would be read past its end.
    ASSERT_EQ(seen.size(), paths.size());
    for (int k = 0; k < paths.size(); ++k) {
        const AwkwardName& awkward = AwkwardNames()[k];
        SCOPED_TRACE(awkward.what);
        EXPECT_TRUE(desktop.Read(k));
        EXPECT_EQ(desktop.SeenBytes(k), ContentOf(k));
        // Compares the last path component alone, since an attachment sent as a reference lies in
        // another folder but must still show the original name.
        EXPECT_EQ(platform::FileNameOf(seen[k]), awkward.name);
        // A name the route carries goes from where it lies, any other as a reference.
        if (seen[k] != paths[k]) {
            EXPECT_TRUE(seen[k].startsWith(desktop.PrivateRoot() + "/outbox/"));
        }
    }
}

// An empty list is no error: the program still has to start, and it must see no attachment at all.
TEST_P(EveryMailProgramTest, WithNothingToAttachTheProgramGetsAnEmptyMessage) {
    DesktopMail desktop(GetParam());
    ASSERT_EQ(SendMail({}), SendMailResult::Success);
    EXPECT_TRUE(desktop.Ran());
    EXPECT_TRUE(desktop.Attachments().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(MailProgramsTest, EveryMailProgramTest, ::testing::ValuesIn(kEveryProgram),
                         ProgramName);

// Names that a mailto address decoded once more than xdg-email encodes it, or a trimming or
// address-seeking command line, would change: each program's own parsing gets each of them
// under its own name.
TEST(MailProgramsTest, NamesThatADecodingOrTrimmingWouldChangeArriveIntact) {
    const QStringList names = {"a=b&c?d#e%20.txt", "p%20x.txt",       "h#a%41.txt",
                               "amp&x=1.txt",      "x%41y.txt",       "100% sure.txt",
                               "hash#x.txt",       "q?x.txt",         "Anna, Tom's.jpg",
                               "mail@home.txt",    "trailing space ", "tab\t.txt"};
    struct Where {
        DesktopMail::Program program;
        const char* desktop;
    };
    for (const Where where :
         {Where{DesktopMail::Kmail, nullptr}, Where{DesktopMail::Kmail, "KDE"},
          Where{DesktopMail::Evolution, "GNOME"}, Where{DesktopMail::Thunderbird, nullptr},
          Where{DesktopMail::ClawsMail, nullptr}}) {
        DesktopMail desktop(where.program, where.desktop);
        // The conditional also keeps a null desktop out of the concatenation, as adding a null
        // character pointer to a std::string is undefined.
        const std::string what = std::string(DesktopMail::Name(where.program)) + " on " +
                                 (where.desktop ? where.desktop : "a bare window manager");
        QStringList paths;
        for (const QString& name : names) {
            paths.append(desktop.WorkDir() + '/' + name);
            // The file's content is its own name, so the content check further down tells which
            // file really arrived, even if the name shown was altered.
            testing_support::WriteFile(paths.last(), name.toUtf8());
        }
        QStringList notAttached;
        ASSERT_EQ(SendMail(paths, &notAttached), SendMailResult::Success) << what;
        EXPECT_TRUE(notAttached.isEmpty()) << what;
        // gio open starts the program and returns.
        ASSERT_TRUE(testing_support::WaitFor([&] { return desktop.Ran(); })) << what;
        // Read only after the wait above has seen the program run; SendMail may return earlier
        // than that, and the list could still be incomplete.
        const QStringList seen = desktop.Attachments();
        ASSERT_EQ(seen.size(), names.size()) << what;
        for (int k = 0; k < names.size(); ++k) {
            EXPECT_EQ(platform::FileNameOf(seen[k]), names[k])
                << what << ": " << names[k].toStdString();
            EXPECT_EQ(desktop.SeenBytes(k), names[k].toUtf8())
                << what << ": " << names[k].toStdString();
        }
    }
}

// File URLs (Thunderbird, KMail) carry any folder; the others get a reference.
TEST(MailProgramsTest, AFolderTheRouteCannotCarryGoesAsAReferenceUnderItsOwnName) {
    for (const DesktopMail::Program program : {DesktopMail::Thunderbird, DesktopMail::Kmail,
                                               DesktopMail::Evolution, DesktopMail::ClawsMail}) {
        DesktopMail desktop(program);
        const char* name = DesktopMail::Name(program);
        // The trouble is in the folders alone: a comma with a blank, one backslash and a real line
        // break. The file name a.txt is harmless, so whatever happens to the attachment is due to
        // its folder.
        const QString inside = desktop.WorkDir() + "/Anna, Tom/back\\slash/line\nbreak/a.txt";
        testing_support::WriteFile(inside, "inside");
        // Splits the expectation: these two must get the original path, while Evolution and Claws
        // Mail must get one below the outbox.
        const bool fileUrls = program == DesktopMail::Thunderbird || program == DesktopMail::Kmail;

        ASSERT_EQ(SendMail({inside}), SendMailResult::Success) << name;
        const QStringList seen = desktop.Attachments();
        ASSERT_EQ(seen.size(), 1) << name;
        if (fileUrls)
            EXPECT_EQ(seen[0], inside) << name;
        else
            EXPECT_TRUE(seen[0].startsWith(desktop.PrivateRoot() + "/outbox/")) << name;
        // The slash is part of the comparison so that a reference with something put before the
        // name, such as "1-a.txt", would fail.
        EXPECT_TRUE(seen[0].endsWith("/a.txt")) << name;
        EXPECT_EQ(desktop.SeenBytes(0), "inside") << name;
    }
}

TEST(MailProgramsTest, WhatCannotBeCarriedNorReferencedIsNamedAndTheRestGoes) {
    DesktopMail desktop(DesktopMail::ClawsMail);
    // A temporary folder that is not there: no outbox can be had.
    QDir().mkpath(desktop.Dir() + "/elsewhere");
    // The folder "gone" is not created by this test, so the temporary folder named here does not
    // exist when SendMail looks for a place for its references.
    const mail_testing::ScopedEnv noTemp("TMPDIR", QFile::encodeName(desktop.Dir() + "/gone"));
    // The line break is what keeps this path off Claws Mail's command line. With no outbox there
    // is no reference to fall back on either, so the file has to end up in notAttached.
    const QString comma = desktop.WorkDir() + "/new\nline.jpg";
    const QString plain = desktop.WorkDir() + "/notes.txt";
    testing_support::WriteFile(comma, "comma");
    testing_support::WriteFile(plain, "plain");
    QStringList notAttached;

    // One file left out does not fail the hand-off: the result stays Success, the path is reported
    // in notAttached, and notes.txt goes out from where it lies.
    ASSERT_EQ(SendMail({comma, plain}, &notAttached), SendMailResult::Success);
    EXPECT_EQ(notAttached, QStringList{comma});
    EXPECT_EQ(desktop.Attachments(), QStringList{plain});
    EXPECT_EQ(desktop.SeenBytes(0), "plain");
    EXPECT_TRUE(mail_testing::EntriesBelow(desktop.Dir() + "/elsewhere").isEmpty());
}

TEST(MailProgramsTest, TheRouteFollowsTheMailtoHandlerAndTheDesktop) {
    using platform::mapi::Carrier;
    using platform::mapi::MailRoute;
    // One row gives the handler, the desktop and whether there is anything to attach, followed by
    // the route expected for them. The same handler can change routes: Thunderbird with
    // attachments gets its own command with file URLs, but without any it is reached through
    // xdg-email.
    struct Case {
        const char* what;
        DesktopMail::Program program;
        const char* desktop; // XDG_CURRENT_DESKTOP, empty: none
        bool withAttachments;
        MailRoute::Kind kind;
        Carrier carrier;
    };
    const Case cases[] = {
        {"Thunderbird handler", DesktopMail::Thunderbird, "", true, MailRoute::OwnCommand,
         Carrier::FileUrl},
        {"Thunderbird handler on GNOME", DesktopMail::Thunderbird, "GNOME", true,
         MailRoute::OwnCommand, Carrier::FileUrl},
        {"Thunderbird handler, nothing to attach", DesktopMail::Thunderbird, "", false,
         MailRoute::XdgEmail, Carrier::ThunderbirdList},
        {"KMail handler", DesktopMail::Kmail, "", true, MailRoute::OwnCommand, Carrier::FileUrl},
        {"KMail handler on KDE", DesktopMail::Kmail, "KDE", true, MailRoute::OwnCommand,
         Carrier::FileUrl},
        {"MAILER", DesktopMail::Mailer, "KDE", true, MailRoute::XdgEmail, Carrier::MailtoAddress},
        {"Evolution handler", DesktopMail::Evolution, "", true, MailRoute::XdgEmail,
         Carrier::MailtoAddress},
        {"Evolution handler on GNOME", DesktopMail::Evolution, "GNOME", true, MailRoute::XdgEmail,
         Carrier::MailtoAddress},
        // KDE's e-mail profile and Xfce's preferred mail reader may still name Thunderbird.
        {"Evolution handler on KDE", DesktopMail::Evolution, "KDE", true, MailRoute::XdgEmail,
         Carrier::ThunderbirdList},
        {"Evolution handler on Xfce", DesktopMail::Evolution, "XFCE", true, MailRoute::XdgEmail,
         Carrier::ThunderbirdList},
        {"Claws Mail handler", DesktopMail::ClawsMail, "", true, MailRoute::OwnCommand,
         Carrier::CommandLine},
        {"Claws Mail handler on KDE", DesktopMail::ClawsMail, "KDE", true, MailRoute::OwnCommand,
         Carrier::CommandLine},
        {"Claws Mail handler, nothing to attach", DesktopMail::ClawsMail, "", false,
         MailRoute::XdgEmail, Carrier::MailtoAddress},
        {"mutt handler", DesktopMail::Mutt, "", true, MailRoute::OwnCommand, Carrier::CommandLine},
    };
    for (const Case& c : cases) {
        DesktopMail desktop(c.program);
        // Optional, so that the variable is set just for rows that name a desktop. Being declared
        // after desktop, it is destroyed before it at the end of each pass, and the next row
        // starts with a fresh pair.
        std::optional<mail_testing::ScopedEnv> current;
        if (*c.desktop)
            current.emplace("XDG_CURRENT_DESKTOP", c.desktop);
        const MailRoute route = platform::mapi::ChooseMailRoute(c.withAttachments);
        EXPECT_EQ(route.kind, c.kind) << c.what;
        EXPECT_EQ(route.carrier, c.carrier) << c.what;
        // The program path is compared for routes that start the mail program directly; for rows
        // going through xdg-email the field is left unchecked.
        if (c.kind == MailRoute::OwnCommand) {
            EXPECT_EQ(route.program,
                      QFile::encodeName(desktop.Dir() + "/bin/" + DesktopMail::Name(c.program)))
                << c.what;
        }
    }
}

// xdg-mime that answers only after the module has stopped waiting for it: xdg-email asks it
// again, without a limit, and still reaches Thunderbird, so the names go as Thunderbird's list
// carries them.
TEST(MailProgramsTest, AHandlerThatIsNotNamedInTimeIsTakenForThunderbird) {
    DesktopMail desktop(DesktopMail::Thunderbird);
    // Looked up before PATH is changed below. Found afterwards, the name would lead to the slow
    // script itself, which would then run itself over and over.
    const QByteArray xdgMime = platform::mapi::FindOnPath("xdg-mime");
    ASSERT_FALSE(xdgMime.isEmpty());
    const QString slowBin = desktop.Dir() + "/slow-bin";
    ASSERT_TRUE(QDir().mkpath(slowBin));
    testing_support::WriteFile(slowBin + "/xdg-mime",
                               "#!/bin/sh\nsleep 2.3\nexec '" + xdgMime + "' \"$@\"\n");
    // The script is started by name through PATH, so it needs the execute bit; without it the
    // lookup would pass on to the regular xdg-mime and nothing would be delayed.
    ASSERT_TRUE(QFile::setPermissions(slowBin + "/xdg-mime",
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Put in front so that the slow script wins the lookup, with the old PATH kept behind it for
    // the other tools, among them the sleep that the script calls.
    mail_testing::ScopedEnv path("PATH", QFile::encodeName(slowBin) + ':' + qgetenv("PATH"));
    const QStringList paths = MakeAwkwardFiles(desktop.WorkDir());
    QStringList notAttached;

    ASSERT_EQ(SendMail(paths, &notAttached), SendMailResult::Success);
    EXPECT_TRUE(notAttached.isEmpty());
    ASSERT_TRUE(desktop.Ran());
    const QStringList seen = desktop.Attachments();
    ASSERT_EQ(seen.size(), paths.size());
    for (int k = 0; k < paths.size(); ++k) {
        // Expects the altered name here, for example "Anna_ Tom.jpg" for "Anna, Tom.jpg", where
        // the tests with a handler named in time expect the original.
        EXPECT_EQ(platform::FileNameOf(seen[k]), AwkwardNames()[k].inThunderbirdList)
            << AwkwardNames()[k].what;
        // The content must still be that of the original file: the fallback may change the name,
        // not what is attached.
        EXPECT_EQ(desktop.SeenBytes(k), ContentOf(k)) << AwkwardNames()[k].what;
    }
}

TEST(MailProgramsTest, TheHandlersProgramIsFoundAsXdgEmailFindsIt) {
    DesktopMail desktop(DesktopMail::Evolution);
    const QString apps = desktop.Dir() + "/data/applications/";
    const QString bin = desktop.Dir() + "/bin/";
    // A vendor subfolder, an Exec line with a backslash and leading blanks, a program on PATH,
    // an Exec key of a later group only, and a link to the program.
    testing_support::WriteFile(apps + "kde/kmail2.desktop",
                               "[Desktop Entry]\nExec=  " + QFile::encodeName(bin) +
                                   "claws\\-mail --x %u\n");
    testing_support::WriteFile(apps + "onpath.desktop", "[Desktop Entry]\nExec=perl -e 1\n");
    testing_support::WriteFile(apps + "actions.desktop",
                               "[Desktop Entry]\nName=x\n[Desktop Action a]\nExec=perl\n");
    // The expected program for linked.desktop is evolution and not the link, so the lookup has to
    // follow links to their target.
    QFile::link(bin + "evolution", bin + "linked");
    testing_support::WriteFile(apps + "linked.desktop",
                               "[Desktop Entry]\nExec=" + QFile::encodeName(bin) + "linked\n");
    // An empty file is enough, since the lookup is tested here and the program is not started; the
    // next line makes it executable so that it counts as a program.
    testing_support::WriteFile(bin + "claws-mail", "");
    QFile::setPermissions(bin + "claws-mail", QFile::ReadOwner | QFile::ExeOwner);
    struct Case {
        const char* desktopFile;
        QByteArray program;
    };
    // The handler id kde-kmail2.desktop stands for the file kde/kmail2.desktop, and its Exec value
    // reaches the file as claws\-mail, which has to resolve to claws-mail. An entry that does not
    // exist gives an empty program.
    const Case cases[] = {
        {"evolution.desktop", QFile::encodeName(bin + "evolution")},
        {"kde-kmail2.desktop", QFile::encodeName(bin + "claws-mail")},
        {"onpath.desktop", platform::mapi::FindOnPath("perl")},
        {"actions.desktop", platform::mapi::FindOnPath("perl")},
        {"linked.desktop", QFile::encodeName(bin + "evolution")},
        {"missing.desktop", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::mapi::DesktopFileProgram(c.desktopFile), c.program) << c.desktopFile;
}

// A subject reaches every mail program the way it takes one, and the attachments still arrive.
TEST(MailProgramsTest, ASubjectReachesEveryProgramBesideItsAttachments) {
    // The pass without a subject is the counter-check: it shows that the text searched for does
    // not turn up in the arguments by itself.
    for (const bool withSubject : {true, false}) {
        for (const DesktopMail::Program program : kEveryProgram) {
            DesktopMail desktop(program);
            const char* name = DesktopMail::Name(program);
            const QString file = desktop.WorkDir() + "/part.txt";
            testing_support::WriteFile(file, "part");
            const QString subject = withSubject ? QStringLiteral("2 of 3") : QString();

            // The null pointer stands where other calls pass notAttached; the attachment is
            // checked through what the program received instead.
            ASSERT_EQ(SendMail({file}, subject, nullptr), SendMailResult::Success) << name;
            ASSERT_TRUE(desktop.Ran()) << name;
            EXPECT_EQ(desktop.Attachments(), QStringList{file}) << name;
            // The arguments are joined with line breaks, which the subject does not contain, so a
            // subject split into "2 of" and "3" over two arguments does not count as carried.
            QByteArray line;
            for (const QByteArray& argument : desktop.Arguments())
                line += argument + '\n';
            // As it stands, or percent-encoded in an address.
            const bool carried = line.contains("2 of 3") || line.contains("2%20of%203");
            // Compared with withSubject, not just expected to be true, so the same line demands
            // the subject in the first pass and its absence in the second.
            EXPECT_EQ(carried, withSubject) << name << ": " << line.toStdString();
        }
    }
}
