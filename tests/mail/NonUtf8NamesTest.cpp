// File names that are not UTF-8 (Latin-1 from old disks and archives): the path text carries
// them losslessly, and every mail route hands the very bytes on, or a reference under a UTF-8
// name where the route reads its arguments as UTF-8 text.
#include "mail/DesktopMail.h"
#include "mail/MailRecorder.h"
#include "platform/base/PathText.h"
#include "platform/mapi/MapiSendMail.h"
#include "support/TestSupport.h"

#include <QFile>
#include <fcntl.h>
#include <gtest/gtest.h>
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

TEST(NonUtf8NamesTest, ALatin1NameIsAttachedByteForByteOnEveryRoute) {
    struct Case {
        DesktopMail::Program program;
        bool bytesCarried; // else a reference under the name's Latin-1 letters in UTF-8
    };
    const Case cases[] = {
        {DesktopMail::Mailer, true},       {DesktopMail::Evolution, true},
        {DesktopMail::ClawsMail, true},    {DesktopMail::Mutt, true},
        {DesktopMail::Thunderbird, false}, {DesktopMail::Kmail, false},
    };
    for (const Case& c : cases) {
        DesktopMail desktop(c.program);
        const char* name = DesktopMail::Name(c.program);
        const QByteArray path = platform::NativePath(desktop.WorkDir()) + '/' + kLatin1Name;
        WriteRaw(path, "latin-1 " + kLatin1Name);

        ASSERT_EQ(SendMail({platform::PathFromNative(path)}), SendMailResult::Success) << name;
        ASSERT_TRUE(testing_support::WaitFor([&] { return desktop.Ran(); })) << name;
        const QList<QByteArray> seen = desktop.AttachmentBytes();
        ASSERT_EQ(seen.size(), 1) << name;
        if (c.bytesCarried) {
            EXPECT_EQ(seen[0], path) << name;
        } else {
            EXPECT_TRUE(
                seen[0].startsWith(platform::NativePath(desktop.PrivateRoot()) + "/outbox/"))
                << name;
            EXPECT_TRUE(seen[0].endsWith("/" + QString::fromUtf8("café üß.txt").toUtf8())) << name;
        }
        EXPECT_EQ(desktop.SeenBytes(0), "latin-1 " + kLatin1Name) << name;
        ::unlink(path.constData()); // the fixture's clean-up names files the Qt way
    }
}
