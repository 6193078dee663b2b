// Every dialog and box the module can show, in German: the options dialog, the progress dialog,
// the boxes of missing and unusable paths, of files going at their original size (with its
// details), the questions over the mail size limit, and the mail program's failures. No English
// word may be among their titles, labels and buttons, Qt's own buttons included.
#include "ostrel/ostrel.h"
#include "platform/ui/ResourceContext.h"
#include "platform/ui/ResourceDialog.h"
#include "platform/ui/ResourceLibrary.h"
#include "resources/ResourceIds.h"
#include "tests/mail/MailRecorder.h"
#include "tests/mail/ScopedMailLimit.h"
#include "tests/media/AviFixtures.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <QUiLoader>
#include <gtest/gtest.h>
#include <memory>

namespace {

using mail_testing::MailRecorder;

const QString kResources = QStringLiteral(OSTREL_SOURCE_DIR "/resources/");

// The words of a text: runs of letters, mnemonics and printf conversions left out.
QSet<QString> Words(QString text) {
    static const QRegularExpression conversion(QStringLiteral("%[-+ #0-9.]*[a-zA-Z%]"));
    text.remove(conversion).remove(u'&');
    static const QRegularExpression word(QStringLiteral("\\p{L}+"));
    QSet<QString> words;
    for (const QRegularExpressionMatch& match : word.globalMatch(text))
        words.insert(match.captured());
    return words;
}

// Every word of a language's string table and templates.
QSet<QString> SourceWords(const QString& folder) {
    QSet<QString> words;
    QFile table(kResources + folder + "strings.txt");
    EXPECT_TRUE(table.open(QIODevice::ReadOnly));
    for (const QString& text : platform::ParseStringTable(QString::fromUtf8(table.readAll())))
        words += Words(text);
    for (const char* form : {"101.ui", "104.ui"}) {
        QFile file(kResources + folder + form);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        static const QRegularExpression string(QStringLiteral("<string>([^<]*)</string>"));
        for (const QRegularExpressionMatch& match :
             string.globalMatch(QString::fromUtf8(file.readAll())))
            if (!match.captured(1).endsWith(QLatin1String("Role")))
                words += Words(match.captured(1));
    }
    return words;
}

// English words a German user must not meet: the module's own and those of Qt's buttons,
// less the words German shares ("Video", "E-Mail", "KB", "OK", "Details").
QSet<QString> EnglishWords() {
    QSet<QString> english = SourceWords("");
    for (const char* qt : {"Show", "Hide", "Details", "Cancel", "Close", "Yes", "No", "Apply",
                           "Abort", "Retry", "Ignore", "Help", "Save", "Discard", "Open", "Reset"})
        english.insert(QString::fromLatin1(qt));
    english -= SourceWords("de/");
    english.remove(QStringLiteral("OK"));
    return english;
}

// The visible texts of a window: its title, labels, buttons and group titles.
QStringList VisibleTexts(QWidget* window) {
    QStringList texts{window->windowTitle()};
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(window))
            continue;
        if (auto* label = qobject_cast<QLabel*>(widget))
            texts.append(label->text());
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            texts.append(button->text());
        else if (auto* group = qobject_cast<QGroupBox*>(widget))
            texts.append(group->title());
    }
    return texts;
}

class GermanWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_before = QLocale();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        ASSERT_TRUE(m_german.Load(testing_support::BuiltResourceLibrary()));
        m_pEnglish = platform::ResourceContext::ModuleLibrary();
        platform::ResourceContext::SetModuleLibrary(&m_german);
    }
    void TearDown() override {
        platform::ResourceContext::SetModuleLibrary(m_pEnglish);
        QLocale::setDefault(m_before);
    }

    // Calls the module as a host does; every window shown is read, then answered: the options
    // dialog with the clicks and Send, the progress dialog stopped once its first video runs,
    // a box with details read with them open too, a question with its Cancel.
    void Send(const QStringList& paths, const std::vector<int>& optionClicks) {
        QTimer poll;
        testing_support::ModalWatcher watcher([&](QWidget* modal) {
            Read(modal);
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                for (QAbstractButton* button : box->buttons()) {
                    if (box->buttonRole(button) == QMessageBox::ActionRole) {
                        button->click(); // the details
                        QApplication::processEvents();
                        Read(modal);
                    }
                }
                if (box->escapeButton() && box->escapeButton() != box->button(QMessageBox::Ok))
                    box->escapeButton()->click();
                else
                    testing_support::CloseMessageBox(modal);
            } else if (modal->objectName() == "dlg101") {
                for (int id : optionClicks)
                    testing_support::ClickControl(modal, id);
                testing_support::ClickControl(modal, platform::IDOK);
            } else if (modal->objectName() == "dlg104") {
                QObject::connect(&poll, &QTimer::timeout, modal, [this, modal] {
                    auto* label = qobject_cast<QLabel*>(platform::FindControl(modal, 6009));
                    if (label && label->text().startsWith("Video 1 ")) {
                        Read(modal);
                        testing_support::ClickControl(modal, IDC_PROGRESS_STOP);
                    }
                });
                poll.start(5);
            }
        });
        std::vector<const char16_t*> pointers;
        for (const QString& path : paths)
            pointers.push_back(reinterpret_cast<const char16_t*>(path.utf16()));
        const OstrelPathList list{pointers.size(), pointers.data()};
        EXPECT_EQ(SendPicByEmail(&list), 1);
        poll.stop();
    }

    void Read(QWidget* modal) {
        m_windows.insert(modal->objectName().isEmpty() ? modal->windowTitle()
                                                       : modal->objectName());
        for (QString text : VisibleTexts(modal)) {
            // The user's own file names are no words of the module's.
            for (const QString& path : std::as_const(m_paths))
                text.remove(path);
            for (const QString& path : std::as_const(m_paths))
                text.remove(QFileInfo(path).fileName());
            m_texts.append(text);
        }
    }

    QString Keep(const QString& path) {
        m_paths.append(path);
        return path;
    }

    QLocale m_before;
    platform::ResourceLibrary m_german;
    platform::ResourceLibrary* m_pEnglish = nullptr;
    QStringList m_paths;
    QStringList m_texts;
    QSet<QString> m_windows;
};

TEST_F(GermanWalkTest, NoEnglishWordInAnyDialogOrBox) {
    int boxes = 0;
    {
        // Missing paths, a folder, photos and videos over a small limit, stopped; the question.
        MailRecorder recorder;
        const mail_testing::ScopedMailLimit limit("0.1");
        const QString w = recorder.WorkDir() + '/';
        QStringList paths;
        for (int i = 0; i < 7; ++i)
            paths.append(Keep(w + QString("fehlt-%1.jpg").arg(i)));
        QDir().mkpath(Keep(w + "ordner.jpg"));
        paths.append(w + "ordner.jpg");
        QImage image(1600, 1200, QImage::Format_RGB32);
        image.fill(QColor(20, 120, 60));
        ASSERT_TRUE(image.save(Keep(w + "foto.jpg"), nullptr, 90));
        paths.append(w + "foto.jpg");
        for (int i = 0; i < 6; ++i) {
            const QString clip = Keep(w + QString("clip%1.avi").arg(i));
            ASSERT_TRUE(avi_fixtures::MakeClip(clip, {1, true, 4.0, 10}));
            paths.append(clip);
        }
        testing_support::WriteFile(Keep(w + "gross.bin"), QByteArray(300 * 1024, 'x'));
        paths.append(w + "gross.bin");
        Send(paths, {IDC_RESIZE_PHOTOS, IDC_COMPRESS_VIDEOS});
        EXPECT_FALSE(recorder.Ran());
        boxes = static_cast<int>(m_windows.size());
    }
    {
        // One attachment over the limit, sent without the dialog: the question to send anyway.
        MailRecorder recorder;
        const mail_testing::ScopedMailLimit limit("0.1");
        const QString big = Keep(recorder.WorkDir() + "/gross.pdf");
        testing_support::WriteFile(big, QByteArray(300 * 1024, 'y'));
        Send({big}, {});
        EXPECT_FALSE(recorder.Ran());
    }
    {
        // The mail program's failures.
        const QString note = Keep(QDir::tempPath() + "/notiz.txt");
        testing_support::WriteFile(note, "x");
        for (int way = 0; way < 3; ++way) {
            MailRecorder recorder;
            if (way == 0)
                recorder.HideXdgEmail();
            else if (way == 1)
                recorder.PutFakeXdgEmailFirst(3);
            else
                recorder.SetExitCode(1);
            Send({note}, {});
        }
    }
    EXPECT_GE(boxes, 3);
    // Every kind of window: the two dialogs and the message boxes.
    EXPECT_TRUE(m_windows.contains("dlg101"));
    EXPECT_TRUE(m_windows.contains("dlg104"));
    const QString joined = m_texts.join('\n');
    for (int id : {IDS_MORE_FILES_NOT_FOUND, IDS_NOT_A_FILE, IDS_FULL_SIZE_STOPPED,
                   IDS_MAIL_SEVERAL_OR_ONE, IDS_MAIL_SEND_ANYWAY_QUESTION, IDS_MAIL_LIBRARY_MISSING,
                   IDS_MAIL_NO_SEND_ENTRY, IDS_MAIL_SEND_FAILED}) {
        const QString start =
            m_german.String(id).trimmed().split('%').first().split('"').first().left(12);
        EXPECT_TRUE(joined.contains(start)) << id << " " << start.toStdString();
    }
    const QSet<QString> english = EnglishWords();
    ASSERT_TRUE(english.contains("Show") && english.contains("Stop"));
    for (const QString& text : std::as_const(m_texts)) {
        const QSet<QString> found = Words(text) & english;
        EXPECT_TRUE(found.isEmpty())
            << text.toStdString() << "  <- " << QStringList(found.values()).join(' ').toStdString();
    }
}

} // namespace
