// The edges of the mail size limit: a message exactly at the limit still fits it (in the packing,
// in the question and in the dialog's size line), one byte more does not, every message of
// several counts its own headers, and the setting 0 turns the limit off.
#include "common/FormatFileSize.h"
#include "mail/ChooseMessages.h"
#include "mail/MailSizeLimit.h"
#include "mail/MessageSize.h"
#include "options/AttachOptionsDlg.h"
#include "platform/ui/ResourceContext.h"
#include "tests/mail/PackingCheck.h"
#include "tests/mail/ScopedMailLimit.h"
#include "tests/support/CapturedLogLines.h"
#include "tests/support/TestSupport.h"

#include <QLoggingCategory>
#include <QMessageBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using mail_testing::ScopedMailLimit;

namespace {

// The setting, in megabytes, that gives exactly limitBytes: a fraction of a power of two is
// exact in a double.
QString SettingOf(int64_t limitBytes) {
    return QString::number(static_cast<double>(limitBytes) / (1024.0 * 1024.0), 'g', 17);
}

} // namespace

TEST(SizeLimitEdgesTest, PackingTakesTheLimitItselfAndCountsTheHeadersOfEveryMessage) {
    const int64_t h = kMessageHeaderBytes;
    const int64_t a = EncodedAttachmentSize(5000);
    const int64_t b = EncodedAttachmentSize(7000);
    const mail_testing::PackingCase cases[] = {
        {"two files exactly at the limit", {5000, 7000}, h + a + b, {{0, 1}}, {}},
        {"one byte less: two messages", {5000, 7000}, h + a + b - 1, {{0}, {1}}, {}},
        {"one file exactly at the limit", {7000}, h + b, {{0}}, {}},
        {"one file over by its message's headers", {7000, 5000}, h + b - 1, {{0}, {1}}, {0}},
        // The second message holds two files of 5000 only without its own headers.
        {"a later message counts its headers",
         {7000, 5000, 5000},
         h + 2 * a - 1,
         {{0}, {1}, {2}},
         {}},
        {"a later message exactly at the limit", {7000, 5000, 5000}, h + 2 * a, {{0}, {1, 2}}, {}},
    };
    for (const mail_testing::PackingCase& c : cases)
        mail_testing::ExpectPacking(c);
}

TEST(SizeLimitEdgesTest, TheSettingZeroTurnsTheLimitOffAndAnExactSettingIsKeptToTheByte) {
    {
        const ScopedMailLimit off("0");
        EXPECT_EQ(MailSizeLimit(), 0);
    }
    {
        const ScopedMailLimit exact(SettingOf(123457));
        EXPECT_EQ(MailSizeLimit(), 123457);
    }
}

// A message exactly at the limit goes as one without a question and is never called over it;
// one byte of limit less, the question comes.
TEST(SizeLimitEdgesTest, AMessageExactlyAtTheLimitGoesWithoutAQuestion) {
    QTemporaryDir dir;
    const QStringList files{dir.filePath("a.bin"), dir.filePath("b.bin")};
    testing_support::WriteFile(files[0], QByteArray(5000, 'a'));
    testing_support::WriteFile(files[1], QByteArray(7000, 'b'));
    const std::vector<int64_t> sizes{5000, 7000};
    const int64_t total = EncodedMessageSize(sizes);
    for (const int64_t limit : {total, total - 1}) {
        const ScopedMailLimit setting(SettingOf(limit));
        ASSERT_EQ(MailSizeLimit(), limit);
        QLoggingCategory::setFilterRules(QStringLiteral("ostrel.mail.info=true"));
        testing_support::CapturedLogLines captured;
        QStringList questions;
        testing_support::ModalWatcher watcher([&](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                questions.append(box->text());
            testing_support::CloseMessageBox(modal);
        });
        const std::vector<QStringList> messages = ChooseMessages(files, nullptr);
        const bool atTheLimit = limit == total;
        EXPECT_EQ(questions.size(), atTheLimit ? 0 : 1) << limit;
        if (atTheLimit) {
            EXPECT_EQ(messages, std::vector<QStringList>{files});
            EXPECT_FALSE(captured.Of(QStringLiteral("ostrel.mail"))
                             .join('\n')
                             .contains(QStringLiteral("over the limit")))
                << captured.Of(QStringLiteral("ostrel.mail")).join('\n').toStdString();
        }
    }
    QLoggingCategory::setFilterRules({});
}

// The dialog's size line: exactly at the limit is the plain size, one byte over names the limit.
TEST(SizeLimitEdgesTest, TheSizeLineCallsOnlyAMessageAboveTheLimitOverIt) {
    QTemporaryDir dir;
    QStringList others{dir.filePath("notes.txt")};
    testing_support::WriteFile(others[0], QByteArray(30000, 'n'));
    CAttachOptionsDlg dlg({}, {}, &others, nullptr);
    const std::vector<int64_t> sizes{30000};
    const int64_t total = EncodedMessageSize(sizes);
    const QString totalText = FileSizeText(total);
    dlg.m_nMailSizeLimit = total;
    dlg.UpdateMessageSize();
    EXPECT_EQ(dlg.m_nMessageSize, total);
    EXPECT_EQ(dlg.m_strMessageSize, platform::FormatResString(IDS_MESSAGE_SIZE, totalText));
    dlg.m_nMailSizeLimit = total - 1;
    dlg.UpdateMessageSize();
    EXPECT_EQ(dlg.m_strMessageSize, platform::FormatResString(IDS_MESSAGE_OVER_LIMIT, totalText,
                                                              FileSizeText(total - 1)));
}
