/*
 * Checks that the string tables, the dialog templates and the tables in resource_ids agree, and
 * what happens when a text, a control or the library is absent. The string tests parse the source
 * tables or ask the loaded library. The template tests run modal dialogs through TemplateProbe,
 * whose callback inspects the window during OnInitDialog before the dialog ends itself, with
 * HasKind matching a control's number to its widget class.
 */
#include "platform/ui/ResourceContext.h"
#include "platform/ui/ResourceDialog.h"
#include "platform/ui/ResourceLibrary.h"
#include "resources/ResourceIds.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSet>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <iterator>
#include <span>
#include <vector>

namespace {

// The sample holds one case a line: a comment, a text with a trailing space, a text with a
// backslash-n escape and a CR LF end, a line without a tab, a blank line and a text with a leading
// space. Just the three with a number and a tab become entries, their spaces kept.
TEST(ResourcesTest, StringTableParsesIdsTabsEscapesAndComments) {
    const auto table = platform::ParseStringTable(
        "# comment\n1\tSize: \n5\tVideo %d of %d:\\n%s\r\nbad line\n\n70\t bytes\n");
    EXPECT_EQ(table.size(), 3);
    EXPECT_EQ(table.value(1), "Size: ");
    EXPECT_EQ(table.value(5), "Video %d of %d:\n%s");
    EXPECT_EQ(table.value(70), " bytes");
}

TEST(ResourcesTest, TheBuiltLibraryHasEveryStringTheModuleUses) {
    for (const resource_ids::StringId& entry : resource_ids::kStrings)
        EXPECT_FALSE(platform::LoadResString(entry.id).isEmpty())
            << "string " << entry.id << ", " << entry.role;
    // Texts with arguments take them in their order.
    EXPECT_TRUE(platform::FormatResString(IDS_FILE_NOT_FOUND, QStringLiteral("/x/y.jpg"))
                    .contains("/x/y.jpg"));
    const QString label =
        platform::FormatResString(IDS_PROGRESS_FILE, 2, 3, QStringLiteral("clip.avi"));
    EXPECT_TRUE(label.contains('2') && label.contains('3') && label.contains("clip.avi"))
        << label.toStdString();
    EXPECT_TRUE(platform::LoadResString(IDS_UNIT_KILOBYTES).startsWith(' '));
}

TEST(ResourcesTest, EachStringTableHoldsExactlyTheNamedStrings) {
    QSet<int> named;
    for (const resource_ids::StringId& entry : resource_ids::kStrings)
        named.insert(entry.id);
    // The texts and their translation keep the same numbers.
    for (const char* file : {"strings.txt", "de/strings.txt"}) {
        QFile source(QStringLiteral(OSTREL_SOURCE_DIR "/resources/") + QLatin1String(file));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << file;
        const auto table = platform::ParseStringTable(QString::fromUtf8(source.readAll()));
        for (auto id = table.keyBegin(); id != table.keyEnd(); ++id)
            EXPECT_TRUE(named.contains(*id)) << file << ": string " << *id << " has no name";
        // Together with the loop above this makes the two sets equal: every number in the table is
        // named, and there are as many of them as names, so none is missing. A number listed twice
        // in kStrings would fail here, since the table holds it once.
        EXPECT_EQ(qsizetype(std::size(resource_ids::kStrings)), table.size()) << file;
    }
}

// qobject_cast gives null both for a null pointer and for another class, so a missing control and
// one of the wrong kind both come out as false. Derived classes pass: a check box and a push
// button are both a QAbstractButton.
bool HasKind(const QWidget* window, const resource_ids::ControlId& control) {
    QWidget* widget = platform::FindControl(window, control.id);
    switch (control.kind) {
    case resource_ids::ControlKind::Button:
        return qobject_cast<QAbstractButton*>(widget) != nullptr;
    case resource_ids::ControlKind::ComboBox:
        return qobject_cast<QComboBox*>(widget) != nullptr;
    case resource_ids::ControlKind::Label:
        return qobject_cast<QLabel*>(widget) != nullptr;
    case resource_ids::ControlKind::Area:
        return widget != nullptr;
    case resource_ids::ControlKind::TreeList:
        return qobject_cast<QTreeWidget*>(widget) != nullptr;
    case resource_ids::ControlKind::ProgressBar:
        return qobject_cast<QProgressBar*>(widget) != nullptr;
    }
    return false;
}

class TemplateProbe : public platform::ResourceDialog {
public:
    explicit TemplateProbe(int id) : ResourceDialog(id, nullptr) {}
    // Must be set before DoModal: calling an empty std::function throws.
    std::function<void(QWidget*)> check;
    // Kept in the probe because RequiredControls hands out a span, which does not own its
    // elements. Left empty, it demands nothing.
    std::vector<resource_ids::ControlId> required;

protected:
    std::span<const resource_ids::ControlId> RequiredControls() const override { return required; }
    bool OnInitDialog() override {
        check(GetWindow());
        // Ends the dialog from within its own start, so DoModal returns without a user. The result
        // also tells a dialog that got this far from the -1 of one that made no window.
        EndDialog(platform::IDCANCEL);
        return true;
    }
};

// The probe's required list stays empty on purpose here: the window is then made even if a control
// is missing, and the check can name each one that is.
TEST(ResourcesTest, TemplatesHoldEveryNumberedControl) {
    for (const resource_ids::DialogId& dialog : resource_ids::kDialogs) {
        TemplateProbe probe(dialog.id);
        probe.check = [&dialog](QWidget* w) {
            QSet<QString> named;
            for (const resource_ids::ControlId& control : dialog.controls) {
                EXPECT_TRUE(HasKind(w, control)) << "template " << dialog.id << ", control "
                                                 << control.id << ", " << control.role;
                named.insert(QStringLiteral("ctl%1").arg(control.id));
            }
            // Every numbered control of the template is one the table names.
            const auto numbered =
                w->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^ctl[0-9]+$")));
            for (const QWidget* widget : numbered)
                EXPECT_TRUE(named.contains(widget->objectName()))
                    << "template " << dialog.id << ": " << widget->objectName().toStdString();
        };
        // Any other result could mean that the check above had not run and so had found nothing to
        // report.
        EXPECT_EQ(probe.DoModal(), platform::IDCANCEL) << "template " << dialog.id;
    }
}

// Both number and kind count: the progress bar asked for as a Button is refused although its
// number is there. One missing control is enough, as with the file list beside a progress bar that
// does exist.
TEST(ResourcesTest, ATemplateWithoutARequiredControlMakesNoWindow) {
    using resource_ids::ControlKind;
    const struct {
        const char* what;
        int templateId;
        std::vector<resource_ids::ControlId> required;
        int expected;
    } cases[] = {
        {"its own controls",
         IDD_COMPRESS_PROGRESS,
         {std::begin(resource_ids::kCompressProgressControls),
          std::end(resource_ids::kCompressProgressControls)},
         platform::IDCANCEL},
        {"none", IDD_COMPRESS_PROGRESS, {}, platform::IDCANCEL},
        {"a control of the other dialog",
         IDD_COMPRESS_PROGRESS,
         {{IDC_PROGRESS_BAR, ControlKind::ProgressBar, ""},
          {IDC_FILE_LIST, ControlKind::TreeList, ""}},
         -1},
        {"a control of another kind",
         IDD_COMPRESS_PROGRESS,
         {{IDC_PROGRESS_BAR, ControlKind::Button, ""}},
         -1},
        {"OK and Cancel where there are none",
         IDD_COMPRESS_PROGRESS,
         {{IDOK, ControlKind::Button, ""}},
         -1},
    };
    for (const auto& c : cases) {
        TemplateProbe probe(c.templateId);
        probe.required = c.required;
        bool initialised = false;
        probe.check = [&initialised](QWidget*) { initialised = true; };
        EXPECT_EQ(probe.DoModal(), c.expected) << c.what;
        // OnInitDialog must run exactly when the window is made, so a refused template does not
        // reach the dialog's own code.
        EXPECT_EQ(initialised, c.expected != -1) << c.what;
        EXPECT_EQ(probe.GetWindow(), nullptr) << c.what;
    }
}

TEST(ResourcesTest, UnloadedLibraryGivesNoTextsOrTemplates) {
    platform::ResourceLibrary library;
    ASSERT_TRUE(library.Load(testing_support::BuiltResourceLibrary()));
    // Shows that the text was there before, so that the empty one after Unload means something.
    EXPECT_FALSE(library.String(IDS_MESSAGE_CAPTION).isEmpty());
    library.Unload();
    EXPECT_TRUE(library.String(IDS_MESSAGE_CAPTION).isEmpty());
    EXPECT_TRUE(library.TemplatePath(IDD_ATTACH_OPTIONS).isEmpty());
    EXPECT_FALSE(library.Load(QStringLiteral("/nonexistent/OstrelU.rpk")));
}

} // namespace
