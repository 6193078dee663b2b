// The second language of the resource library: German texts and templates for a German locale,
// the English ones for every other, chosen by Qt's resource lookup; the German table and
// templates keep every number and argument of the English ones.
#include "platform/ui/ResourceContext.h"
#include "platform/ui/ResourceDialog.h"
#include "platform/ui/ResourceLibrary.h"
#include "resources/ResourceIds.h"
#include "tests/mail/MailRecorder.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QUiLoader>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using mail_testing::ScopedEnv;

const QString kResources = QStringLiteral(OSTREL_SOURCE_DIR "/resources/");

// The folder of a language's sources below resources/: "" for English, "de/" for German.
struct Language {
    const char* locale;
    const char* folder;
};

QHash<int, QString> SourceTable(const QString& folder) {
    QFile file(kResources + folder + "strings.txt");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    return platform::ParseStringTable(QString::fromUtf8(file.readAll()));
}

// The printf conversions of a text, in order: what its arguments must match.
QStringList Conversions(const QString& text) {
    static const QRegularExpression conversion(
        QStringLiteral("%[-+ #0]*[0-9]*(?:\\.[0-9]+)?(?:hh|h|ll|l|z|j|t|L)?[diouxXeEfFgGaAcsp%]"));
    QStringList found;
    for (const QRegularExpressionMatch& match : conversion.globalMatch(text))
        found.append(match.captured());
    return found;
}

// The visible texts of a loaded form by object name: window title, label and button texts,
// group titles.
QHash<QString, QString> FormTexts(const QWidget* form) {
    QHash<QString, QString> texts;
    texts.insert(QStringLiteral("<title>"), form->windowTitle());
    for (const QWidget* widget : form->findChildren<QWidget*>()) {
        if (widget->objectName().isEmpty())
            continue;
        if (const auto* label = qobject_cast<const QLabel*>(widget))
            texts.insert(widget->objectName(), label->text());
        else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            texts.insert(widget->objectName(), button->text());
        else if (const auto* group = qobject_cast<const QGroupBox*>(widget))
            texts.insert(widget->objectName(), group->title());
    }
    return texts;
}

QHash<QString, QString> SourceFormTexts(const QString& folder, int dialogId) {
    QFile file(kResources + folder + QString::number(dialogId) + ".ui");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    QUiLoader loader;
    std::unique_ptr<QWidget> form(loader.load(&file));
    EXPECT_TRUE(form) << file.fileName().toStdString();
    return form ? FormTexts(form.get()) : QHash<QString, QString>();
}

// The default locale for a scope; the resource lookup follows it.
class ScopedDefaultLocale {
public:
    explicit ScopedDefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~ScopedDefaultLocale() { QLocale::setDefault(m_previous); }
    ScopedDefaultLocale(const ScopedDefaultLocale&) = delete;
    ScopedDefaultLocale& operator=(const ScopedDefaultLocale&) = delete;

private:
    QLocale m_previous;
};

// A library as the module's own for a scope.
class ScopedModuleLibrary {
public:
    explicit ScopedModuleLibrary(platform::ResourceLibrary* library)
        : m_pPrevious(platform::ResourceContext::ModuleLibrary()) {
        platform::ResourceContext::SetModuleLibrary(library);
    }
    ~ScopedModuleLibrary() { platform::ResourceContext::SetModuleLibrary(m_pPrevious); }
    ScopedModuleLibrary(const ScopedModuleLibrary&) = delete;
    ScopedModuleLibrary& operator=(const ScopedModuleLibrary&) = delete;

private:
    platform::ResourceLibrary* m_pPrevious;
};

class TextsProbe : public platform::ResourceDialog {
public:
    explicit TextsProbe(int id) : ResourceDialog(id, nullptr) {}
    QHash<QString, QString> texts;
    QStringList numbered;

protected:
    bool OnInitDialog() override {
        texts = FormTexts(GetWindow());
        for (const QWidget* widget :
             GetWindow()->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^ctl[0-9]+$"))))
            numbered.append(widget->objectName());
        numbered.sort();
        EndDialog(platform::IDCANCEL);
        return true;
    }
};

TEST(LanguageTest, TheGermanTableHasEveryStringWithTheSameArguments) {
    const auto english = SourceTable("");
    const auto german = SourceTable("de/");
    EXPECT_EQ(german.size(), english.size());
    for (const resource_ids::StringId& entry : resource_ids::kStrings) {
        SCOPED_TRACE(entry.id);
        ASSERT_TRUE(german.contains(entry.id)) << entry.role;
        EXPECT_FALSE(german.value(entry.id).trimmed().isEmpty()) << entry.role;
        EXPECT_EQ(Conversions(german.value(entry.id)), Conversions(english.value(entry.id)))
            << entry.role;
    }
    // A size text is the number and the unit word: the unit keeps its leading space.
    for (int id : {IDS_UNIT_BYTES, IDS_UNIT_KILOBYTES, IDS_UNIT_MEGABYTES, IDS_UNIT_GIGABYTES})
        EXPECT_TRUE(german.value(id).startsWith(' ')) << id;
}

TEST(LanguageTest, TheLocaleChoosesTheTextsAndTemplates) {
    const Language languages[] = {{"de_DE", "de/"}, {"de_AT", "de/"}, {"de_CH", "de/"},
                                  {"fr_FR", ""},    {"en_US", ""},    {"C", ""}};
    for (const Language& language : languages) {
        SCOPED_TRACE(language.locale);
        ScopedDefaultLocale locale{QLocale(QString::fromLatin1(language.locale))};
        platform::ResourceLibrary library;
        ASSERT_TRUE(library.Load(testing_support::BuiltResourceLibrary()));
        const auto expected = SourceTable(language.folder);
        for (const resource_ids::StringId& entry : resource_ids::kStrings)
            EXPECT_EQ(library.String(entry.id), expected.value(entry.id)) << entry.id;

        ScopedModuleLibrary module(&library);
        platform::ResourceContext::Scope scope;
        for (const resource_ids::DialogId& dialog : resource_ids::kDialogs) {
            TextsProbe probe(dialog.id);
            EXPECT_EQ(probe.DoModal(), platform::IDCANCEL) << dialog.id;
            EXPECT_EQ(probe.texts, SourceFormTexts(language.folder, dialog.id)) << dialog.id;
        }
    }
}

TEST(LanguageTest, TheGermanTemplatesHoldTheSameNumberedControls) {
    for (const resource_ids::DialogId& dialog : resource_ids::kDialogs) {
        QStringList controls[2];
        int k = 0;
        for (const QLocale& language :
             {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German)}) {
            // Templates are looked up when a dialog is made: the locale must hold till then.
            ScopedDefaultLocale locale{language};
            platform::ResourceLibrary library;
            ASSERT_TRUE(library.Load(testing_support::BuiltResourceLibrary()));
            ScopedModuleLibrary module(&library);
            platform::ResourceContext::Scope scope;
            TextsProbe probe(dialog.id);
            probe.DoModal();
            controls[k++] = probe.numbered;
        }
        EXPECT_FALSE(controls[0].isEmpty()) << dialog.id;
        EXPECT_EQ(controls[1], controls[0]) << dialog.id;
    }
}

// The real host program under the user's locale: a missing path's message box, and the options
// dialog's title, as the module shows them.
TEST(LanguageTest, TheHostProgramSpeaksTheLanguageOfLang) {
    const Language languages[] = {{"de_DE.UTF-8", "de/"}, {"fr_FR.UTF-8", ""}};
    for (const Language& language : languages) {
        SCOPED_TRACE(language.locale);
        ScopedEnv lang("LANG", language.locale);
        // Set in this order of precedence, these would decide before LANG does.
        std::vector<std::unique_ptr<ScopedEnv>> cleared;
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
            cleared.push_back(std::make_unique<ScopedEnv>(name, QByteArray()));
        ScopedEnv preload("LD_PRELOAD", OSTREL_AUTOANSWER_LIB);
        ScopedEnv answers("OSTREL_AUTOANSWER", "101=click 2");
        mail_testing::MailRecorder recorder;
        const QString missing = recorder.WorkDir() + "/no such file.txt";
        const QString photo = recorder.WorkDir() + "/photo.png";
        QImage(800, 600, QImage::Format_RGB32).save(photo);

        QByteArray output;
        ASSERT_EQ(
            testing_support::RunProgram(OSTREL_OUT_DIR "/ostrel-send", {missing, photo}, &output),
            0)
            << output.toStdString();
        QStringList modals;
        for (const QString& line : QString::fromUtf8(output).split('\n'))
            if (line.startsWith("MODAL "))
                modals.append(line);
        const auto table = SourceTable(language.folder);
        const QString message = platform::FormatText(table.value(IDS_FILE_NOT_FOUND), missing);
        const QString title = SourceFormTexts(language.folder, IDD_ATTACH_OPTIONS)["<title>"];
        ASSERT_EQ(modals.size(), 2) << output.toStdString();
        EXPECT_TRUE(modals[0].endsWith(" " + table.value(IDS_MESSAGE_CAPTION) + " | " + message))
            << modals[0].toStdString();
        EXPECT_EQ(modals[1], "MODAL dlg101 " + title + " | ") << modals[1].toStdString();
        EXPECT_FALSE(recorder.Ran()) << "the dialog was cancelled";
    }
}

} // namespace
