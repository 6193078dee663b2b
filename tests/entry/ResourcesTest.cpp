#include "platform/ui/ResourceContext.h"
#include "platform/ui/ResourceDialog.h"
#include "platform/ui/ResourceLibrary.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

TEST(ResourcesTest, StringTableParsesIdsTabsEscapesAndComments) {
    const auto table = platform::ParseStringTable(
        "# comment\n1\tSize: \n5\tVideo %d of %d:\\n%s\r\nbad line\n\n70\t bytes\n");
    EXPECT_EQ(table.size(), 3);
    EXPECT_EQ(table.value(1), "Size: ");
    EXPECT_EQ(table.value(5), "Video %d of %d:\n%s");
    EXPECT_EQ(table.value(70), " bytes");
}

TEST(ResourcesTest, TheBuiltLibraryHasEveryStringTheModuleUses) {
    for (int id : {1, 2, 4, 5, 8, 70, 71, 72, 73, 75, 61840, 61841, 61842})
        EXPECT_FALSE(platform::LoadResString(id).isEmpty()) << "string " << id;
    // Texts with arguments take them in their order.
    EXPECT_TRUE(platform::FormatResString(8, QStringLiteral("/x/y.jpg")).contains("/x/y.jpg"));
    const QString label = platform::FormatResString(5, 2, 3, QStringLiteral("clip.avi"));
    EXPECT_TRUE(label.contains('2') && label.contains('3') && label.contains("clip.avi"))
        << label.toStdString();
    EXPECT_TRUE(platform::LoadResString(71).startsWith(' '));
}

template <typename T> bool Has(const QWidget* window, int id) {
    return qobject_cast<T*>(platform::FindControl(window, id)) != nullptr;
}

class TemplateProbe : public platform::ResourceDialog {
public:
    explicit TemplateProbe(int id) : ResourceDialog(id, nullptr) {}
    std::function<void(QWidget*)> check;

protected:
    bool OnInitDialog() override {
        check(GetWindow());
        EndDialog(platform::IDCANCEL);
        return true;
    }
};

TEST(ResourcesTest, TemplatesHoldEveryNumberedControl) {
    TemplateProbe options(101);
    options.check = [](QWidget* w) {
        EXPECT_TRUE(Has<QAbstractButton>(w, 1000));
        EXPECT_TRUE(Has<QComboBox>(w, 1001));
        EXPECT_TRUE(Has<QAbstractButton>(w, 1002));
        EXPECT_TRUE(Has<QLabel>(w, 1004));
        EXPECT_TRUE(Has<QLabel>(w, 1005));
        EXPECT_TRUE(Has<QWidget>(w, 1006));
        EXPECT_TRUE(Has<QTreeWidget>(w, 1012));
        EXPECT_TRUE(Has<QAbstractButton>(w, 1));
        EXPECT_TRUE(Has<QAbstractButton>(w, 2));
    };
    EXPECT_EQ(options.DoModal(), platform::IDCANCEL);

    TemplateProbe progress(104);
    progress.check = [](QWidget* w) {
        EXPECT_TRUE(Has<QProgressBar>(w, 6008));
        EXPECT_TRUE(Has<QLabel>(w, 6009));
        EXPECT_TRUE(Has<QLabel>(w, 6010));
        EXPECT_TRUE(Has<QAbstractButton>(w, 6012));
    };
    EXPECT_EQ(progress.DoModal(), platform::IDCANCEL);
}

TEST(ResourcesTest, UnloadedLibraryGivesNoTextsOrTemplates) {
    platform::ResourceLibrary library;
    ASSERT_TRUE(library.Load(testing_support::BuiltResourceLibrary()));
    EXPECT_FALSE(library.String(75).isEmpty());
    library.Unload();
    EXPECT_TRUE(library.String(75).isEmpty());
    EXPECT_TRUE(library.TemplatePath(101).isEmpty());
    EXPECT_FALSE(library.Load(QStringLiteral("/nonexistent/OstrelU.rpk")));
}

} // namespace
