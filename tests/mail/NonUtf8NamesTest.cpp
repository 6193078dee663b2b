// File names that are not UTF-8 (Latin-1 from old disks and archives): the path text carries
// them losslessly, and every mail route gets a reference under a UTF-8 name.
#include "platform/base/PathText.h"
#include "platform/base/RemoveTree.h"
#include "platform/base/TempFolder.h"
#include "platform/mapi/MapiSendMail.h"
#include "tests/mail/DesktopMail.h"
#include "tests/mail/MailRecorder.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <clocale>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using mail_testing::DesktopMail;
using platform::mapi::SendMail;
using platform::mapi::SendMailResult;

namespace {

// Writes bytes to a file whose name is taken byte for byte.
void WriteRaw(const QByteArray& path, const QByteArray& bytes) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << path.toStdString();
    ASSERT_EQ(::write(fd, bytes.constData(), bytes.size()), bytes.size());
    ::close(fd);
}

const QByteArray kLatin1Name = "caf\xe9 \xfc\xdf.txt"; // "café üß.txt" in Latin-1

} // namespace

TEST(NonUtf8NamesTest, EveryByteStringComesBackExactly) {
    struct Case {
        const char* what;
        QByteArray bytes;
        QString text; // null: only the round trip is checked
    };
    const Case cases[] = {
        {"ASCII", "/tmp/a b.txt", QStringLiteral("/tmp/a b.txt")},
        {"UTF-8", "/tmp/Z\xc3\xbcrich \xe5\x86\x99.jpg", QString::fromUtf8("/tmp/Zürich 写.jpg")},
        {"outside the BMP", "\xf0\x9f\x93\xb7.jpg", QString::fromUtf8("📷.jpg")},
        {"Latin-1", "caf\xe9.jpg", QString::fromUtf16(u"caf\xdce9.jpg")},
        {"cut sequence", "a\xe5\x86", QString::fromUtf16(u"a\xdce5\xdc86")},
        {"overlong slash", "\xc0\xaf", QString::fromUtf16(u"\xdcc0\xdcaf")},
        {"encoded surrogate", "\xed\xa0\x80", QString::fromUtf16(u"\xdced\xdca0\xdc80")},
        {"past U+10FFFF", "\xf4\x90\x80\x80", QString::fromUtf16(u"\xdcf4\xdc90\xdc80\xdc80")},
        {"every high byte",
         [] {
             QByteArray all;
             for (int b = 0x80; b <= 0xff; ++b)
                 all += static_cast<char>(b);
             return all;
         }(),
         QString()},
    };
    for (const Case& c : cases) {
        const QString text = platform::PathFromNative(c.bytes);
        if (!c.text.isNull()) {
            EXPECT_EQ(text, c.text) << c.what;
        }
        EXPECT_EQ(platform::NativePath(text), c.bytes) << c.what;
    }
    // A lone surrogate that stands for no byte is no file-system name: U+FFFD, as Qt writes it.
    EXPECT_EQ(platform::NativePath(QString::fromUtf16(u"a\xd800")), "a\xef\xbf\xbd");
}

// No mail program can name a file whose name is in no encoding: every route gets a reference
// in the outbox under a UTF-8 name (the tests' locale is C or UTF-8, so the bytes read as
// Latin-1), holding the very bytes of the file.
TEST(NonUtf8NamesTest, ANameThatIsNotUtf8GoesUnderItsLatin1LettersOnEveryRoute) {
    struct Name {
        QByteArray folder; // under the work folder; empty for none
        QByteArray file;
        QString arrives;
    };
    const Name names[] = {
        {"", kLatin1Name, QString::fromUtf8("café üß.txt")},
        {"", "clip\xe9.avi", QString::fromUtf8("clipé.avi")},
        {"", "ctl\x85.txt", QStringLiteral("ctl_.txt")}, // a C1 control is no letter
        {"Fotos \xe9t\xe9", "notes.txt", QStringLiteral("notes.txt")},
    };
    constexpr DesktopMail::Program programs[] = {
        DesktopMail::Mailer,      DesktopMail::Evolution, DesktopMail::ClawsMail,
        DesktopMail::Sylpheed,    DesktopMail::Mutt,      DesktopMail::Neomutt,
        DesktopMail::Thunderbird, DesktopMail::Kmail,
    };
    for (const DesktopMail::Program program : programs) {
        for (const Name& n : names) {
            DesktopMail desktop(program);
            const std::string what =
                std::string(DesktopMail::Name(program)) + " " + n.arrives.toStdString();
            QByteArray folder = platform::NativePath(desktop.WorkDir());
            if (!n.folder.isEmpty()) {
                folder += '/' + n.folder;
                ASSERT_EQ(::mkdir(folder.constData(), 0700), 0) << what;
            }
            const QByteArray path = folder + '/' + n.file;
            const QByteArray content = "not UTF-8: " + path;
            WriteRaw(path, content);

            ASSERT_EQ(SendMail({platform::PathFromNative(path)}), SendMailResult::Success) << what;
            ASSERT_TRUE(testing_support::WaitFor([&] { return desktop.Ran(); })) << what;
            const QList<QByteArray> seen = desktop.AttachmentBytes();
            ASSERT_EQ(seen.size(), 1) << what;
            EXPECT_TRUE(
                seen[0].startsWith(platform::NativePath(desktop.PrivateRoot()) + "/outbox/"))
                << what;
            EXPECT_TRUE(seen[0].endsWith('/' + n.arrives.toUtf8())) << what;
            EXPECT_EQ(platform::PathFromNative(seen[0]).toUtf8(), seen[0]) << what << ": UTF-8";
            EXPECT_EQ(desktop.SeenBytes(0), content) << what;
            // The fixture's clean-up names files the Qt way.
            ::unlink(path.constData());
            if (!n.folder.isEmpty())
                ::rmdir(folder.constData());
        }
    }
}

// The name a person reads, and the outbox link gets: the locale's encoding where it decodes the
// whole name (EUC-JP, a locale the test makes), else each byte as its Latin-1 letter.
TEST(NonUtf8NamesTest, ANameReadsInTheLocaleEncodingWhereThatDecodesItElseAsLatin1) {
    const struct {
        QByteArray bytes;
        QString inUtf8Locale;
        QString inEucJp;
    } cases[] = {
        {"caf\xe9.txt", QString::fromUtf8("café.txt"), QString::fromUtf8("café.txt")},
        {"\xa4\xb3\xa4\xf3.txt", QString::fromUtf8("¤³¤ó.txt"), QString::fromUtf8("こん.txt")},
        {"ctl\x85.txt", QStringLiteral("ctl_.txt"), QStringLiteral("ctl_.txt")},
        {"Z\xc3\xbcrich.txt", QString::fromUtf8("Zürich.txt"), QString::fromUtf8("Zürich.txt")},
    };
    const QByteArray before = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    for (const auto& c : cases)
        EXPECT_EQ(platform::ReadableName(platform::PathFromNative(c.bytes)), c.inUtf8Locale)
            << c.bytes.toStdString();

    QTemporaryDir locales;
    ASSERT_EQ(testing_support::RunProgram(
                  "localedef", {"-i", "ja_JP", "-f", "EUC-JP", locales.filePath("ja_JP.EUC-JP")}),
              0);
    {
        const mail_testing::ScopedEnv path("LOCPATH", QFile::encodeName(locales.path()));
        ASSERT_NE(std::setlocale(LC_CTYPE, "ja_JP.EUC-JP"), nullptr);
        for (const auto& c : cases)
            EXPECT_EQ(platform::ReadableName(platform::PathFromNative(c.bytes)), c.inEucJp)
                << c.bytes.toStdString();
    }
    std::setlocale(LC_CTYPE, before.constData());
}

// A temporary folder whose name is not UTF-8 holds the private folder, and an attachment's copy
// from there still reaches the mail program under a UTF-8 name.
TEST(NonUtf8NamesTest, ATemporaryFolderWhoseNameIsNotUtf8HoldsThePrivateFolder) {
    DesktopMail desktop(DesktopMail::Mailer);
    const QByteArray temp = platform::NativePath(desktop.Dir()) + "/temp \xe9t\xe9";
    ASSERT_EQ(::mkdir(temp.constData(), 0700), 0);
    const mail_testing::ScopedEnv tmpdir("TMPDIR", temp);
    const QString root = platform::PrivateTempRoot();
    EXPECT_EQ(platform::NativePath(root), temp + "/ostrel-" + QByteArray::number(::geteuid()));
    struct stat info {};
    EXPECT_EQ(::lstat(platform::NativePath(root).constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));

    const QByteArray path = temp + "/caf\xe9.txt";
    WriteRaw(path, "in the temporary folder");
    ASSERT_EQ(SendMail({platform::PathFromNative(path)}), SendMailResult::Success);
    ASSERT_TRUE(testing_support::WaitFor([&] { return desktop.Ran(); }));
    const QList<QByteArray> seen = desktop.AttachmentBytes();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen[0].startsWith(platform::NativePath(root) + "/outbox/")) << seen[0].data();
    EXPECT_EQ(desktop.SeenBytes(0), "in the temporary folder");
    // The fixture's clean-up names files the Qt way.
    platform::RemoveTree(AT_FDCWD, temp.constData());
    EXPECT_NE(::lstat(temp.constData(), &info), 0);
}
