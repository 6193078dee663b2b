// Every attachment reaches every common mail program: the real xdg-email (and xdg-open) with
// stand-ins found through the test's own mailto handler or MAILER, and the attach command lines of
// the programs that ignore attachments in a mailto address.
#include "mail/DesktopMail.h"
#include "platform/base/PathText.h"
#include "platform/base/TempFolder.h"
#include "platform/mapi/MapiSendMail.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using mail_testing::DesktopMail;
using platform::mapi::SendMail;
using platform::mapi::SendMailResult;

namespace {

struct AwkwardName {
    const char* what;
    QString name;
    QString inThunderbird; // the name Thunderbird's list can carry
};

// The trailing quote is not last: only before a separating comma does it end the list.
const QList<AwkwardName>& AwkwardNames() {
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

QByteArray ContentOf(int k) {
    return "attachment " + QByteArray::number(k) + ": " + AwkwardNames()[k].name.toUtf8();
}

QStringList MakeAwkwardFiles(const QString& folder) {
    QStringList paths;
    for (int k = 0; k < AwkwardNames().size(); ++k) {
        paths.append(folder + '/' + AwkwardNames()[k].name);
        testing_support::WriteFile(paths.last(), ContentOf(k));
    }
    return paths;
}

constexpr DesktopMail::Program kEveryProgram[] = {
    DesktopMail::Thunderbird, DesktopMail::Mailer, DesktopMail::Evolution, DesktopMail::ClawsMail,
    DesktopMail::Sylpheed,    DesktopMail::Mutt,   DesktopMail::Neomutt,
};

} // namespace

TEST(MailProgramsTest, AwkwardNamesAllArriveReadableInOneMessage) {
    ASSERT_EQ(QFile::encodeName(AwkwardNames()[11].name).size(), 250);
    for (const DesktopMail::Program program : kEveryProgram) {
        DesktopMail desktop(program);
        const char* name = DesktopMail::Name(program);
        const QStringList paths = MakeAwkwardFiles(desktop.WorkDir());
        QStringList notAttached;

        ASSERT_EQ(SendMail(paths, &notAttached), SendMailResult::Success) << name;
        EXPECT_TRUE(notAttached.isEmpty()) << name;
        ASSERT_TRUE(desktop.Ran()) << name;
        const QStringList seen = desktop.Attachments();
        ASSERT_EQ(seen.size(), paths.size()) << name;
        for (int k = 0; k < paths.size(); ++k) {
            const AwkwardName& awkward = AwkwardNames()[k];
            const QString expected =
                program == DesktopMail::Thunderbird ? awkward.inThunderbird : awkward.name;
            EXPECT_TRUE(desktop.Read(k)) << name << ": " << awkward.what;
            EXPECT_EQ(desktop.SeenBytes(k), ContentOf(k)) << name << ": " << awkward.what;
            EXPECT_EQ(platform::FileNameOf(seen[k]), expected) << name << ": " << awkward.what;
            // A name the route carries goes from where it lies, any other as a reference.
            if (expected == awkward.name)
                EXPECT_EQ(seen[k], paths[k]) << name << ": " << awkward.what;
            else
                EXPECT_TRUE(seen[k].startsWith(desktop.PrivateRoot() + "/outbox/"))
                    << name << ": " << awkward.what;
        }
    }
}

TEST(MailProgramsTest, AFolderTheRouteCannotCarryGoesAsAReferenceUnderItsOwnName) {
    for (const DesktopMail::Program program :
         {DesktopMail::Thunderbird, DesktopMail::Evolution, DesktopMail::ClawsMail}) {
        DesktopMail desktop(program);
        const char* name = DesktopMail::Name(program);
        const QString inside = desktop.WorkDir() + "/Anna, Tom/back\\slash/line\nbreak/a.txt";
        testing_support::WriteFile(inside, "inside");

        ASSERT_EQ(SendMail({inside}), SendMailResult::Success) << name;
        const QStringList seen = desktop.Attachments();
        ASSERT_EQ(seen.size(), 1) << name;
        EXPECT_TRUE(seen[0].startsWith(desktop.PrivateRoot() + "/outbox/")) << name;
        EXPECT_TRUE(seen[0].endsWith("/a.txt")) << name;
        EXPECT_EQ(desktop.SeenBytes(0), "inside") << name;
    }
}

TEST(MailProgramsTest, WhatCannotBeCarriedNorReferencedIsNamedAndTheRestGoes) {
    DesktopMail desktop(DesktopMail::Thunderbird);
    // Another user's link where the private folder belongs: no outbox can be had.
    QDir().mkpath(desktop.Dir() + "/elsewhere");
    ASSERT_TRUE(QFile::link(desktop.Dir() + "/elsewhere", desktop.PrivateRoot()));
    const QString comma = desktop.WorkDir() + "/Anna, Tom.jpg";
    const QString plain = desktop.WorkDir() + "/notes.txt";
    testing_support::WriteFile(comma, "comma");
    testing_support::WriteFile(plain, "plain");
    QStringList notAttached;

    ASSERT_EQ(SendMail({comma, plain}, &notAttached), SendMailResult::Success);
    EXPECT_EQ(notAttached, QStringList{comma});
    EXPECT_EQ(desktop.Attachments(), QStringList{plain});
    EXPECT_EQ(desktop.SeenBytes(0), "plain");
    EXPECT_TRUE(mail_testing::EntriesBelow(desktop.Dir() + "/elsewhere").isEmpty());
}

TEST(MailProgramsTest, WithNothingToAttachEveryProgramGetsAnEmptyMessage) {
    for (const DesktopMail::Program program : kEveryProgram) {
        DesktopMail desktop(program);
        ASSERT_EQ(SendMail({}), SendMailResult::Success) << DesktopMail::Name(program);
        EXPECT_TRUE(desktop.Ran()) << DesktopMail::Name(program);
        EXPECT_TRUE(desktop.Attachments().isEmpty()) << DesktopMail::Name(program);
    }
}
