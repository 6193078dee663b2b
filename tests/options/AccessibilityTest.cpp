// What a screen reader hears: the accessible tree of the options and progress dialogs, as Qt's
// accessibility interfaces give it to the desktop's bridge, in English and in German.
#include "options/AttachOptionsDlg.h"
#include "platform/base/TempFolder.h"
#include "platform/ui/ResourceContext.h"
#include "platform/ui/ResourceLibrary.h"
#include "tests/support/TestSupport.h"
#include "video/CompressProgressDlg.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QDir>
#include <QImage>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

struct Node {
    QAccessible::Role role;
    QString name;
    QString value;
    QStringList labels; // the names of the labels that name it (a label's buddy)
    QString object;     // the class and object name of the widget behind it
    bool focusable;
    bool invisible;
};

void Walk(QAccessibleInterface* node, QList<Node>& out, int depth = 0) {
    if (!node || depth > 32)
        return;
    const QObject* object = node->object();
    QString value;
    if (QAccessibleValueInterface* values = node->valueInterface())
        value = values->currentValue().toString();
    QStringList labels;
    // A label that names the control itself; a group's title names the group.
    for (const auto& [label, relation] : node->relations(QAccessible::Label))
        if (label->role() == QAccessible::StaticText)
            labels.append(label->text(QAccessible::Name));
    out.append({node->role(), node->text(QAccessible::Name), value, labels,
                object ? QString::fromLatin1(object->metaObject()->className()) + ' ' +
                             object->objectName()
                       : QString(),
                node->state().focusable != 0, node->state().invisible != 0});
    for (int i = 0; i < node->childCount(); ++i)
        Walk(node->child(i), out, depth + 1);
}

QList<Node> AccessibleTree(QWidget* window) {
    QList<Node> nodes;
    Walk(QAccessible::queryAccessibleInterface(window), nodes);
    return nodes;
}

std::string Describe(const Node& node) {
    return (QString::number(node.role, 16) + " '" + node.name + "' " + node.object +
            (node.labels.isEmpty() ? QString() : " labelled '" + node.labels.join("', '") + "'"))
        .toStdString();
}

// A name says what the control is: words, not a number, not the value it shows.
bool IsMeaningfulName(const QString& name, const QString& value) {
    static const QRegularExpression word(QStringLiteral("\\p{L}{3,}"));
    return !name.trimmed().isEmpty() && word.match(name).hasMatch() && name != value;
}

// Its own name, or on Linux, where a combo box's name is its value, the label that names it:
// what the desktop's bridge reads out.
bool IsMeaningful(const Node& node) {
    if (IsMeaningfulName(node.name, node.value))
        return true;
    for (const QString& label : node.labels)
        if (IsMeaningfulName(label, node.value))
            return true;
    return false;
}

void ExpectReadable(const QList<Node>& tree, const char* dialog) {
    int named = 0;
    for (const Node& node : tree) {
        SCOPED_TRACE(Describe(node));
        // Every focusable control; its items (presets, rows) are named by what they hold.
        const bool control = node.object.startsWith('Q') || node.object.startsWith("platform");
        if ((control && node.focusable && !node.invisible) ||
            node.role == QAccessible::ProgressBar) {
            EXPECT_TRUE(IsMeaningful(node)) << dialog;
            ++named;
        }
        // Nothing without a name, hidden or not, that a reader can land on.
        if (node.role == QAccessible::ColumnHeader || node.role == QAccessible::Grip) {
            EXPECT_TRUE(IsMeaningful(node)) << dialog;
        }
    }
    EXPECT_GE(named, 2) << dialog;
}

// A library as the module's own for a scope, loaded for a locale.
class ScopedLanguage {
public:
    explicit ScopedLanguage(const QLocale& locale)
        : m_pPrevious(platform::ResourceContext::ModuleLibrary()) {
        const QLocale before;
        QLocale::setDefault(locale);
        m_loaded = m_library.Load(testing_support::BuiltResourceLibrary());
        platform::ResourceContext::SetModuleLibrary(&m_library);
        m_before = before;
    }
    ~ScopedLanguage() {
        platform::ResourceContext::SetModuleLibrary(m_pPrevious);
        QLocale::setDefault(m_before);
    }
    ScopedLanguage(const ScopedLanguage&) = delete;
    ScopedLanguage& operator=(const ScopedLanguage&) = delete;
    bool Loaded() const { return m_loaded; }

private:
    platform::ResourceLibrary m_library;
    platform::ResourceLibrary* m_pPrevious;
    QLocale m_before;
    bool m_loaded = false;
};

class AccessibilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_previousTemp = qgetenv("TMPDIR");
        m_hadTemp = qEnvironmentVariableIsSet("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(m_dir.filePath("tmp")));
        QDir().mkpath(m_dir.filePath("tmp"));
        m_photo = m_dir.filePath("photo.png");
        QImage image(800, 600, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(m_photo));
        m_video = m_dir.filePath("clip.avi");
        testing_support::WriteFile(m_video, QByteArray(4096, 'x'));
    }

    // The tests after this one find the temporary folder they started with, not this test's,
    // which goes with it.
    void TearDown() override {
        if (m_hadTemp)
            qputenv("TMPDIR", m_previousTemp);
        else
            qunsetenv("TMPDIR");
    }

    QList<Node> OptionsTree() {
        QList<Node> tree;
        CAttachOptionsDlg dialog({m_photo}, {m_video}, &m_others, nullptr);
        testing_support::ModalWatcher watcher([&](QWidget* modal) {
            if (modal->objectName() != "dlg101")
                return;
            tree = AccessibleTree(modal);
            testing_support::ClickControl(modal, platform::IDCANCEL);
        });
        dialog.DoModal();
        return tree;
    }

    QList<Node> ProgressTree() {
        QList<Node> tree;
        platform::CallTempFolder copies;
        QStringList sources{m_video};
        QStringList targets{m_dir.filePath("out/clip.avi")};
        CCompressProgressDlg dialog(nullptr, &copies);
        EXPECT_TRUE(dialog.SetFileLists(&sources, &targets));
        testing_support::ModalWatcher watcher([&](QWidget* modal) {
            if (modal->objectName() != "dlg104")
                return;
            tree = AccessibleTree(modal);
            testing_support::ClickControl(modal, IDC_PROGRESS_STOP);
        });
        dialog.DoModal();
        return tree;
    }

    // Both dialogs' trees, checked, and what each named control is called.
    QHash<QString, QString> CheckedNames(const char* language) {
        SCOPED_TRACE(language);
        QHash<QString, QString> names;
        const QList<Node> trees[] = {OptionsTree(), ProgressTree()};
        for (const QList<Node>& tree : trees) {
            EXPECT_FALSE(tree.isEmpty());
            ExpectReadable(tree, language);
            for (const Node& node : tree)
                if (node.object.contains(' ') && !node.object.endsWith(' '))
                    names.insert(node.object, node.name + '|' + node.labels.join('|'));
        }
        if (qEnvironmentVariableIsSet("OSTREL_SHOW_TREE")) {
            for (const QList<Node>& tree : trees)
                for (const Node& node : tree)
                    std::printf("%s%s\n", Describe(node).c_str(),
                                node.focusable ? " focusable" : "");
        }
        return names;
    }

    QByteArray m_previousTemp;
    bool m_hadTemp = false;
    QTemporaryDir m_dir;
    QString m_photo, m_video;
    QStringList m_others;
};

TEST_F(AccessibilityTest, EveryFocusableControlAndTheProgressBarHaveNamesInBothLanguages) {
    QHash<QString, QString> english;
    {
        ScopedLanguage language(QLocale(QLocale::English, QLocale::UnitedStates));
        ASSERT_TRUE(language.Loaded());
        english = CheckedNames("English");
    }
    QHash<QString, QString> german;
    {
        ScopedLanguage language(QLocale(QLocale::German, QLocale::Germany));
        ASSERT_TRUE(language.Loaded());
        german = CheckedNames("German");
    }
    // The names a German reader hears are German: none is the English one.
    for (const char* control : {"QTreeWidget ctl1012", "QComboBox ctl1001", "QProgressBar ctl6008",
                                "QPushButton ctl6012", "QPushButton ctl1", "QPushButton ctl2"}) {
        ASSERT_TRUE(english.contains(control)) << control;
        EXPECT_NE(german.value(control), english.value(control)) << control;
    }
}

} // namespace
