// A message over the user's mail size limit: the question box, several messages that each fit,
// every attachment in exactly one of them and in order, a file over the limit alone, one message
// as before, and the limit turned off.
#include "common/FormatFileSize.h"
#include "mail/MessageSize.h"
#include "mail/PackMessages.h"
#include "options/AttachOptionsDlg.h"
#include "platform/ui/ResourceContext.h"
#include "platform/ui/ResourceLibrary.h"
#include "tests/mail/MailRecorder.h"
#include "tests/mail/PackingCheck.h"
#include "tests/mail/ScopedMailLimit.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <gtest/gtest.h>

using mail_testing::MailRecorder;
using mail_testing::RecordedMessage;
using mail_testing::ScopedMailLimit;

namespace {

constexpr int64_t kKB = 1024;

// A file of bytes that base64 cannot squeeze: its encoded size is what the service counts.
QString MakeFile(const QString& path, int64_t bytes) {
    // Left uninitialized because the loop below sets each byte.
    QByteArray data(static_cast<qsizetype>(bytes), Qt::Uninitialized);
    // Seeded with the size, so each run writes the same bytes. Two files of equal size have equal
    // contents; the tests tell them apart by path.
    QRandomGenerator generator(static_cast<quint32>(bytes));
    for (char& c : data)
        c = static_cast<char>(generator.bounded(256));
    testing_support::WriteFile(path, data);
    return path;
}

struct Answered {
    QStringList questions; // texts of the question boxes shown
    QStringList others;    // texts of any other box
    QStringList buttons;   // the question's button texts, in the order the box shows them
    QString escape;        // the text of its Esc button
    bool escapeRejects = false;
};

// Whether a button's text is the string's: a count in it (%d) stands for any number.
bool IsAnswer(const QString& buttonText, const QString& answerFormat) {
    QStringList parts = answerFormat.split("%d");
    for (QString& part : parts)
        part = QRegularExpression::escape(part);
    const QString pattern = parts.join("[0-9]+");
    return QRegularExpression('^' + pattern + '$').match(buttonText).hasMatch();
}

// Runs the hand-off of a dialog whose attachments are the given other files, answering the
// question box with the button of string answerId.
Answered SendAnswering(const QStringList& files, int answerId) {
    QStringList others = files;
    CAttachOptionsDlg dlg({}, {}, &others, nullptr);
    Answered answered;
    const QString answer = platform::LoadResString(answerId);
    testing_support::ModalWatcher watcher([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box)
            return;
        for (QAbstractButton* button : box->buttons()) {
            if (IsAnswer(button->text(), answer)) {
                answered.questions.append(box->text());
                for (QAbstractButton* shown : box->buttons())
                    answered.buttons.append(shown->text());
                if (QAbstractButton* escape = box->escapeButton()) {
                    answered.escape = escape->text();
                    answered.escapeRejects = box->buttonRole(escape) == QMessageBox::RejectRole;
                }
                button->click();
                return;
            }
        }
        answered.others.append(box->text());
        testing_support::CloseMessageBox(modal);
    });
    dlg.SendAttachments();
    return answered;
}

// Works from the recorded sizes alone, so a test can also measure a message it has put together
// itself.
int64_t EncodedSize(const RecordedMessage& message) {
    return EncodedMessageSize(message.sizes);
}

QString Part(int i, int n) {
    return platform::FormatResString(IDS_MAIL_PART_SUBJECT, i, n);
}

} // namespace

TEST(PackMessagesTest, FewestMessagesInOrderWithFilesOverTheLimitAlone) {
    // Sizes in KB, a limit in KB, and the messages expected (indexes into the sizes).
    struct Case {
        const char* what;
        std::vector<int64_t> sizesKB;
        int64_t limitKB;
        std::vector<std::vector<int>> expected;
        std::vector<int> alone;
    };
    const Case cases[] = {
        {"all fit", {10, 20, 30}, 100, {{0, 1, 2}}, {}},
        {"two by two", {30, 30, 30, 30}, 100, {{0, 1}, {2, 3}}, {}},
        {"order kept over a better fit", {60, 60, 10}, 100, {{0}, {1, 2}}, {}},
        {"one alone over the limit", {20, 200, 20, 20}, 100, {{0}, {1}, {2, 3}}, {1}},
        {"last alone over the limit", {20, 20, 150}, 100, {{0, 1}, {2}}, {2}},
        {"every file over", {120, 130}, 100, {{0}, {1}}, {0, 1}},
        {"nothing", {}, 100, {}, {}},
    };
    for (const Case& c : cases) {
        std::vector<int64_t> sizes;
        for (int64_t kb : c.sizesKB)
            sizes.push_back(kb * kKB);
        mail_testing::ExpectPacking({c.what, sizes, c.limitKB * kKB, c.expected, c.alone});
    }
}

TEST(MessageSizeTest, AttachmentsCountAsBase64InLinesOf76) {
    // 57 bytes make one full line of 76 characters and its line break.
    EXPECT_EQ(EncodedAttachmentSize(57), 76 + 2 + kPartHeaderBytes);
    // The 58th byte becomes a padded group of four characters on a second line: 76 + 4 characters
    // and two line breaks of two bytes.
    EXPECT_EQ(EncodedAttachmentSize(58), 80 + 4 + kPartHeaderBytes);
    // An empty file has no line and so no line break, just the headers of its part.
    EXPECT_EQ(EncodedAttachmentSize(0), kPartHeaderBytes);
    // A third more, and a little for the line breaks.
    const double ratio = static_cast<double>(EncodedAttachmentSize(3'000'000)) / 3'000'000;
    // Each line of 76 characters takes 78 bytes, so the factor is about 1.368. The tolerance
    // amounts to 3000 bytes here, which leaves room for the part's headers.
    EXPECT_NEAR(ratio, 4.0 / 3 * 78 / 76, 0.001);
    const std::vector<int64_t> two{57, 57};
    // The message's headers count once, the part's headers once for each attachment.
    EXPECT_EQ(EncodedMessageSize(two), kMessageHeaderBytes + 2 * EncodedAttachmentSize(57));
}

TEST(SeveralMessagesTest, OverTheLimitSeveralMessagesEachFitAndTogetherCarryEveryFileInOrder) {
    MailRecorder recorder;
    const ScopedMailLimit limit("0.1"); // 104857 bytes, "102 KB"
    const int64_t limitBytes = 104857;
    const QString w = recorder.WorkDir() + '/';
    const QStringList files{MakeFile(w + "a.bin", 30 * kKB), MakeFile(w + "b.bin", 25 * kKB),
                            MakeFile(w + "c.bin", 40 * kKB), MakeFile(w + "huge.bin", 150 * kKB),
                            MakeFile(w + "d.bin", 20 * kKB), MakeFile(w + "e.bin", 35 * kKB)};

    const Answered answered = SendAnswering(files, IDS_MAIL_SEVERAL_MESSAGES);
    ASSERT_EQ(answered.questions.size(), 1);
    EXPECT_TRUE(answered.others.isEmpty()) << answered.others.join('\n').toStdString();
    // The box names the limit and the file that must go alone.
    EXPECT_TRUE(answered.questions[0].contains("102 KB")) << answered.questions[0].toStdString();
    EXPECT_TRUE(answered.questions[0].contains("huge.bin"));
    EXPECT_FALSE(answered.questions[0].contains("a.bin"));

    const QList<RecordedMessage> messages = recorder.Messages();
    ASSERT_EQ(messages.size(), 4);
    // The button names how many messages go; Esc is Cancel, which sends nothing.
    EXPECT_TRUE(answered.buttons.contains("&Send as 4 messages"))
        << answered.buttons.join('|').toStdString();
    EXPECT_EQ(answered.escape, platform::LoadResString(IDS_MAIL_CANCEL));
    EXPECT_TRUE(answered.escapeRejects);
    QStringList carried;
    for (int i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(messages[i].subject, Part(i + 1, 4));
        carried += messages[i].attachments;
        if (messages[i].attachments != QStringList{files[3]}) {
            EXPECT_LE(EncodedSize(messages[i]), limitBytes) << i;
        }
    }
    EXPECT_EQ(carried, files);
    EXPECT_EQ(messages[2].attachments, QStringList{files[3]});
    // As few as fit: no two neighbours would have fitted together.
    for (int i = 0; i + 1 < messages.size(); ++i) {
        RecordedMessage joined = messages[i];
        joined.sizes.insert(joined.sizes.end(), messages[i + 1].sizes.begin(),
                            messages[i + 1].sizes.end());
        EXPECT_GT(EncodedSize(joined), limitBytes) << i;
    }
}

TEST(SeveralMessagesTest, OneMessageKeepsEverythingTogetherWithoutSubject) {
    MailRecorder recorder;
    const ScopedMailLimit limit("0.1");
    const QString w = recorder.WorkDir() + '/';
    // Together about 164 KB encoded, so the question comes; each alone is about 82 KB, so the box
    // has no file to name.
    const QStringList files{MakeFile(w + "a.bin", 60 * kKB), MakeFile(w + "b.bin", 60 * kKB)};

    const Answered answered = SendAnswering(files, IDS_MAIL_ONE_MESSAGE);
    ASSERT_EQ(answered.questions.size(), 1);
    EXPECT_FALSE(answered.questions[0].contains("a.bin"));
    const QList<RecordedMessage> messages = recorder.Messages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].attachments, files);
    EXPECT_EQ(messages[0].subject, QString());
}

TEST(SeveralMessagesTest, NoQuestionUnderTheLimitOrWithTheLimitOff) {
    struct Case {
        const char* what;
        const char* setting; // nullptr: no setting, the default 25 MB
        int64_t fileKB;
    };
    // Two files of 20 KB encode to about 55 KB, under the 102 KB limit. Two of 300 KB make about
    // 821 KB, far below 25 MB, and a setting of 0 must not be taken as a limit of zero bytes.
    const Case cases[] = {
        {"under a small limit", "0.1", 20},
        {"limit off", "0", 300},
        {"default 25 MB", nullptr, 300},
        {"not a number: the default", "lots", 300},
    };
    for (const Case& c : cases) {
        MailRecorder recorder;
        // Optional because one case has no setting at all; emplace builds the object in place, as
        // it cannot be copied. It ends with each round, so no setting reaches the next case.
        std::optional<ScopedMailLimit> limit;
        if (c.setting)
            limit.emplace(c.setting);
        const QString w = recorder.WorkDir() + '/';
        const QStringList files{MakeFile(w + "a.bin", c.fileKB * kKB),
                                MakeFile(w + "b.bin", c.fileKB * kKB)};
        const Answered answered = SendAnswering(files, IDS_MAIL_SEVERAL_MESSAGES);
        EXPECT_TRUE(answered.questions.isEmpty()) << c.what;
        const QList<RecordedMessage> messages = recorder.Messages();
        ASSERT_EQ(messages.size(), 1) << c.what;
        EXPECT_EQ(messages[0].attachments, files) << c.what;
        EXPECT_EQ(messages[0].subject, QString()) << c.what;
    }
}

TEST(SeveralMessagesTest, TheDefaultLimitIs25MB) {
    MailRecorder recorder;
    const QString w = recorder.WorkDir() + '/';
    // 20 MB encode to more than 26 MB: over the default limit.
    const QStringList files{MakeFile(w + "a.bin", 10 * kKB * kKB),
                            MakeFile(w + "b.bin", 10 * kKB * kKB)};
    const Answered answered = SendAnswering(files, IDS_MAIL_SEVERAL_MESSAGES);
    ASSERT_EQ(answered.questions.size(), 1);
    EXPECT_TRUE(answered.questions[0].contains("25 MB")) << answered.questions[0].toStdString();
    // Each file encodes to about 13.7 MB and fits alone, so two messages are enough.
    EXPECT_EQ(recorder.Messages().size(), 2);
}

TEST(SeveralMessagesTest, GermanSubjectsNumberTheMessagesInGerman) {
    MailRecorder recorder;
    const ScopedMailLimit limit("0.1");
    // The module's library as a German locale loads it.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    platform::ResourceLibrary german;
    const bool loaded = german.Load(testing_support::BuiltResourceLibrary());
    // Put back before the assertion, which leaves the test on failure and would otherwise leave
    // the German locale to later tests.
    QLocale::setDefault(before);
    ASSERT_TRUE(loaded);
    platform::ResourceLibrary* english = platform::ResourceContext::ModuleLibrary();
    // The library is a local object, so the module may point to it only until the end of this
    // test.
    platform::ResourceContext::SetModuleLibrary(&german);
    const QString w = recorder.WorkDir() + '/';
    const QStringList files{MakeFile(w + "a.bin", 60 * kKB), MakeFile(w + "b.bin", 60 * kKB)};
    const Answered answered = SendAnswering(files, IDS_MAIL_SEVERAL_MESSAGES);
    // Restored before the assertions below, as a failing one returns at once and would leave the
    // module pointing to a destroyed library.
    platform::ResourceContext::SetModuleLibrary(english);
    ASSERT_EQ(answered.questions.size(), 1);
    // A German word in the box shows that the question, too, came from the German library.
    EXPECT_TRUE(answered.questions[0].contains("Grenze")) << answered.questions[0].toStdString();
    const QList<RecordedMessage> messages = recorder.Messages();
    ASSERT_EQ(messages.size(), 2);
    // Written out instead of built with Part, so the check does not depend on the library now in
    // place.
    EXPECT_EQ(messages[0].subject, "1 von 2");
    EXPECT_EQ(messages[1].subject, "2 von 2");
}

// Cancel, Esc and the close box send nothing; the copies the message would have carried go.
TEST(SeveralMessagesTest, CancelEscapeAndTheCloseBoxSendNothing) {
    enum Way { CancelButton, Escape, CloseBox };
    for (Way way : {CancelButton, Escape, CloseBox}) {
        MailRecorder recorder;
        const ScopedMailLimit limit("0.1");
        const QString w = recorder.WorkDir() + '/';
        QStringList others{MakeFile(w + "a.bin", 60 * kKB), MakeFile(w + "b.bin", 60 * kKB)};
        CAttachOptionsDlg dlg({}, {}, &others, nullptr);
        QStringList questions;
        testing_support::ModalWatcher watcher([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box)
                return;
            questions.append(box->text());
            if (way == CancelButton) {
                for (QAbstractButton* button : box->buttons())
                    if (button->text() == platform::LoadResString(IDS_MAIL_CANCEL))
                        button->click();
            } else if (way == Escape) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(box, &press);
            } else {
                box->close();
            }
        });
        dlg.SendAttachments();
        EXPECT_EQ(questions.size(), 1) << way;
        EXPECT_FALSE(recorder.Ran()) << way;
        EXPECT_TRUE(recorder.Messages().isEmpty()) << way;
    }
}

// A message of one attachment over the limit cannot be split: the user is asked, with its size
// and the limit, whether it goes anyway.
TEST(SeveralMessagesTest, OneAttachmentOverTheLimitIsSentOnlyWhenTheUserSaysSo) {
    for (int answerId : {IDS_MAIL_SEND_ANYWAY, IDS_MAIL_CANCEL}) {
        MailRecorder recorder;
        const ScopedMailLimit limit("0.1"); // "102 KB"
        const QString w = recorder.WorkDir() + '/';
        const QStringList files{MakeFile(w + "film.bin", 300 * kKB)};
        const Answered answered = SendAnswering(files, answerId);
        ASSERT_EQ(answered.questions.size(), 1) << answerId;
        const QString question = answered.questions[0];
        EXPECT_TRUE(question.contains("102 KB")) << question.toStdString();
        const std::vector<int64_t> sizes{300 * kKB};
        EXPECT_TRUE(question.contains(FileSizeText(EncodedMessageSize(sizes))))
            << question.toStdString();
        EXPECT_EQ(answered.buttons.size(), 2);
        EXPECT_EQ(answered.escape, platform::LoadResString(IDS_MAIL_CANCEL));
        const QList<RecordedMessage> messages = recorder.Messages();
        if (answerId == IDS_MAIL_SEND_ANYWAY) {
            ASSERT_EQ(messages.size(), 1);
            EXPECT_EQ(messages[0].attachments, files);
        } else {
            EXPECT_TRUE(messages.isEmpty());
        }
    }
}
