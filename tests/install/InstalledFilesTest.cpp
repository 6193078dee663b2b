// The installed files as a desktop and a host developer meet them. The build is installed into a
// fresh prefix with `cmake --install` (or OSTREL_TEST_PREFIX names an installation to check, such
// as /usr after installing the Debian package). Then: ostrel-send's options, hosts built outside
// the tree against the installed header with pkg-config and with find_package, and every file
// manager's entry run the way its file manager runs it, each time up to the real xdg-email and a
// recording mail program.
#include "tests/install/DesktopEntry.h"
#include "tests/mail/MailRecorder.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

using mail_testing::MailRecorder;
using mail_testing::ScopedEnv;
using testing_support::RunProgram;

QString g_prefix;

QString Output(const QByteArray& bytes) {
    return QString::fromLocal8Bit(bytes);
}

class InstalledFilesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const QString given = qEnvironmentVariable("OSTREL_TEST_PREFIX");
        if (!given.isEmpty()) {
            g_prefix = given;
            return;
        }
        s_installDir = std::make_unique<QTemporaryDir>();
        g_prefix = s_installDir->filePath("prefix");
        QByteArray output;
        const int code =
            RunProgram("cmake", {"--install", OSTREL_BINARY_DIR, "--prefix", g_prefix}, &output);
        ASSERT_EQ(code, 0) << output.toStdString();
    }
    static void TearDownTestSuite() { s_installDir.reset(); }

    static QString Installed(const QString& relative) { return g_prefix + '/' + relative; }

    // A file in the recorder's work folder (the current folder), as the file system names it.
    static QString MakeFile(const MailRecorder& recorder, const QString& name) {
        const QString path = recorder.WorkDir() + '/' + name;
        testing_support::WriteFile(path, "contents of " + name.toUtf8());
        return path;
    }

    // The installed ostrel-send first on PATH, as for a file manager's entry.
    static std::unique_ptr<ScopedEnv> InstalledBinFirst() {
        return std::make_unique<ScopedEnv>("PATH", QFile::encodeName(Installed("bin")) + ':' +
                                                       qgetenv("PATH"));
    }

private:
    static std::unique_ptr<QTemporaryDir> s_installDir;
};

std::unique_ptr<QTemporaryDir> InstalledFilesTest::s_installDir;

TEST_F(InstalledFilesTest, TheLayoutHoldsEveryFile) {
    for (const char* file :
         {"bin/ostrel-send", "lib/ostrel/libOstrel.so.1", "lib/ostrel/OstrelU.rpk",
          "lib/ostrel/libZQPixkitU.so", "lib/ostrel/ostrel-handoff", "include/ostrel/ostrel.h",
          "share/applications/ostrel-send.desktop", "share/kio/servicemenus/ostrel-send.desktop",
          "share/Thunar/sendto/ostrel-send.desktop", "share/nemo/actions/ostrel-send.nemo_action",
          "share/ostrel/nautilus-scripts/Send by E-mail",
          "share/icons/hicolor/scalable/apps/ostrel-send.svg"})
        EXPECT_TRUE(QFileInfo::exists(Installed(file))) << file;
    EXPECT_TRUE(
        QFileInfo(Installed("share/ostrel/nautilus-scripts/Send by E-mail")).isExecutable());
    // The icon is a picture an SVG renderer draws.
    QByteArray output;
    EXPECT_EQ(RunProgram("vipsheader",
                         {Installed("share/icons/hicolor/scalable/apps/ostrel-send.svg")}, &output),
              0)
        << output.toStdString();
}

TEST_F(InstalledFilesTest, TheManPageFormatsAndNamesTheInstalledFolders) {
    const QStringList candidates = {Installed("share/man/man1/ostrel-send.1"),
                                    Installed("share/man/man1/ostrel-send.1.gz")};
    QString page;
    for (const QString& candidate : candidates)
        if (QFileInfo::exists(candidate))
            page = candidate;
    ASSERT_FALSE(page.isEmpty());
    QByteArray output;
    ASSERT_EQ(RunProgram("man", {"-l", "-P", "cat", page}, &output), 0) << output.toStdString();
    const QString text = Output(output);
    EXPECT_TRUE(text.contains("ostrel-send")) << text.toStdString();
    EXPECT_TRUE(text.contains(QDir::cleanPath(Installed("lib/ostrel")))) << text.toStdString();
    EXPECT_FALSE(text.contains('@')) << "a placeholder was left unfilled";
}

struct OptionCase {
    const char* name;
    QStringList arguments; // "<dir>/" stands for the work folder
    QStringList makeFiles; // files to create in the work folder first
    int exitCode;
    const char* output; // a pattern the whole output matches
    QStringList sent;   // what reaches the mail program, empty: it is not reached
};

TEST_F(InstalledFilesTest, OstrelSendTakesItsOptionsBeforeTheFiles) {
    const QString versions = QStringLiteral("ostrel-send: Ostrel file version " OSTREL_FILE_VERSION
                                            ", product version " OSTREL_PRODUCT_VERSION "\n");
    const OptionCase cases[] = {
        {"help", {"--help"}, {}, 0, "^Usage: ostrel-send \\[--\\] FILE\\.\\.\\.\\n(.*\\n)+$", {}},
        {"short help", {"-h"}, {}, 0, "^Usage: ostrel-send .*", {}},
        {"version", {"--version"}, {}, 0, "", {}},
        {"unknown option",
         {"--bogus", "a.txt"},
         {"a.txt"},
         2,
         "^ostrel-send: unknown option '--bogus'[^\\n]*\\n$",
         {}},
        {"unknown option after a file",
         {"a.txt", "-q"},
         {"a.txt"},
         2,
         "^ostrel-send: unknown option '-q'[^\\n]*\\n$",
         {}},
        {"an option with a line break stays one line",
         {"-x\ny"},
         {},
         2,
         "^ostrel-send: unknown option '-x\\?y'[^\\n]*\\n$",
         {}},
        {"after -- a leading dash is a file",
         {"--", "-draft.txt"},
         {"-draft.txt"},
         0,
         ".*",
         {"-draft.txt"}},
        {"after -- an option's name is a file",
         {"a.txt", "--", "--help"},
         {"a.txt", "--help"},
         0,
         ".*",
         {"a.txt", "--help"}},
        {"a lone dash is a file", {"-"}, {"-"}, 0, ".*", {"-"}},
        {"no files", {}, {}, 2, "^Usage: ostrel-send .*", {}},
        {"no files after --", {"--"}, {}, 2, "^Usage: ostrel-send .*", {}},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.name);
        MailRecorder recorder;
        for (const QString& name : c.makeFiles)
            MakeFile(recorder, name);
        QByteArray output;
        const int code = RunProgram(Installed("bin/ostrel-send"), c.arguments, &output);
        EXPECT_EQ(code, c.exitCode) << output.toStdString();
        const QString text = Output(output);
        if (QByteArray(c.name) == "version")
            EXPECT_EQ(text, versions);
        else
            EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(c.output),
                                           QRegularExpression::DotMatchesEverythingOption)
                            .match(text)
                            .hasMatch())
                << text.toStdString();
        QStringList expected;
        for (const QString& name : c.sent)
            expected.append(recorder.WorkDir() + '/' + name);
        EXPECT_EQ(recorder.Attachments(), expected);
    }
}

// Builds and runs a host; answers what it printed, after checking it sent the file.
void ExpectHostSends(const QString& host, const QString& moduleFile) {
    MailRecorder recorder;
    const QString file = recorder.WorkDir() + "/Trip notes.txt";
    testing_support::WriteFile(file, "notes");
    QByteArray output;
    ASSERT_EQ(RunProgram(host, {file}, &output), 0) << output.toStdString();
    const QString text = Output(output);
    EXPECT_TRUE(text.contains("module " + moduleFile + '\n')) << text.toStdString();
    EXPECT_TRUE(text.contains("answered 1\n")) << text.toStdString();
    EXPECT_EQ(recorder.Attachments(), QStringList{file});
}

QString InstalledModuleFile() {
    return QFileInfo(g_prefix + "/lib/ostrel/libOstrel.so.1").absoluteFilePath();
}

QStringList SanitizerFlags() {
    return QString::fromLatin1(OSTREL_TEST_SANITIZER_FLAGS).split(' ', Qt::SkipEmptyParts);
}

TEST_F(InstalledFilesTest, AHostBuiltWithPkgConfigLoadsTheInstalledModule) {
    ScopedEnv searchPath("PKG_CONFIG_PATH",
                         QFile::encodeName(Installed("lib/pkgconfig") + ':' +
                                           Installed(OSTREL_INSTALL_LIBDIR "/pkgconfig")));
    QByteArray cflags, module;
    ASSERT_EQ(RunProgram("pkg-config", {"--cflags", "ostrel"}, &cflags), 0) << cflags.toStdString();
    ASSERT_EQ(RunProgram("pkg-config", {"--variable=module", "ostrel"}, &module), 0);
    // The version a host asks for is the product's, as the package and --version give it.
    QByteArray version;
    ASSERT_EQ(RunProgram("pkg-config", {"--modversion", "ostrel"}, &version), 0);
    EXPECT_EQ(Output(version).trimmed(), OSTREL_PRODUCT_VERSION);
    EXPECT_EQ(RunProgram("pkg-config", {"--atleast-version=2.0", "ostrel"}), 0);
    const QString moduleFile = Output(module).trimmed();
    ASSERT_EQ(QFileInfo(moduleFile).canonicalFilePath(),
              QFileInfo(InstalledModuleFile()).canonicalFilePath());
    EXPECT_EQ(Output(cflags).trimmed(), "-I" + QDir::cleanPath(Installed("include")));

    QTemporaryDir work;
    const QString host = work.filePath("pkg-config-host");
    QStringList arguments = Output(cflags).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    arguments << SanitizerFlags() << "-std=c11"
              << "-Wall"
              << "-Wextra"
              << "-Werror"
              << "-DOSTREL_MODULE_FILE=\"" + moduleFile + '"'
              << QStringLiteral(OSTREL_SOURCE_DIR "/tests/install/hostkit/host.c") << "-o" << host
              << "-ldl";
    QByteArray output;
    ASSERT_EQ(RunProgram("cc", arguments, &output), 0) << output.toStdString();
    ExpectHostSends(host, moduleFile);
}

TEST_F(InstalledFilesTest, AHostBuiltWithFindPackageLoadsTheInstalledModule) {
    QTemporaryDir work;
    QByteArray output;
    ASSERT_EQ(RunProgram("cmake",
                         {"-S", OSTREL_SOURCE_DIR "/tests/install/hostkit", "-B", work.path(),
                          "-DCMAKE_PREFIX_PATH=" + g_prefix,
                          "-DCMAKE_C_FLAGS=" + SanitizerFlags().join(' ')},
                         &output),
              0)
        << output.toStdString();
    ASSERT_EQ(RunProgram("cmake", {"--build", work.path()}, &output), 0) << output.toStdString();
    ExpectHostSends(work.filePath("cmake-host"), QDir::cleanPath(InstalledModuleFile()));
}

// Names a file manager hands over untouched: spaces, a leading dash, shell syntax, quotes.
const QStringList kSelectedNames = {"Holiday plans.txt", "-leading dash.txt",
                                    "$(touch pwned) `touch pwned`.txt", "it's \"quoted\".txt"};

struct EntryCase {
    const char* file;  // below the prefix
    const char* group; // the group that holds the Exec line
};

TEST_F(InstalledFilesTest, EveryFileManagerEntryRunsOstrelSendWithTheSelectedFiles) {
    const EntryCase entries[] = {
        {"share/applications/ostrel-send.desktop", "Desktop Entry"},
        {"share/kio/servicemenus/ostrel-send.desktop", "Desktop Action sendByEmail"},
        {"share/Thunar/sendto/ostrel-send.desktop", "Desktop Entry"},
        {"share/nemo/actions/ostrel-send.nemo_action", "Nemo Action"},
    };
    for (const EntryCase& entry : entries) {
        SCOPED_TRACE(entry.file);
        const auto groups = desktop_entry::ParseKeyFile(Installed(entry.file));
        ASSERT_TRUE(groups.contains(entry.group));
        const QString exec = groups[entry.group].value("Exec");
        const auto words = desktop_entry::SplitExec(exec);
        ASSERT_TRUE(words.has_value()) << exec.toStdString();
        // The program itself, no shell between; every selected file becomes one argument of its
        // own.
        ASSERT_FALSE(words->isEmpty());
        EXPECT_EQ(words->first(), "ostrel-send");
        EXPECT_EQ(words->count("%F"), 1) << exec.toStdString();
        const qsizetype files = words->indexOf("%F");
        EXPECT_GT(files, 0);
        EXPECT_EQ(words->indexOf("--"), files - 1) << "file names must follow --";

        MailRecorder recorder;
        QStringList selected;
        for (const QString& name : kSelectedNames)
            selected.append(MakeFile(recorder, name));
        const QStringList argv = desktop_entry::ExpandFieldCodes(*words, selected);
        const auto path = InstalledBinFirst();
        QByteArray output;
        EXPECT_EQ(RunProgram(argv.first(), argv.mid(1), &output), 0) << output.toStdString();
        EXPECT_EQ(recorder.Attachments(), selected);
        EXPECT_FALSE(QFileInfo::exists(recorder.WorkDir() + "/pwned"));
    }
}

TEST_F(InstalledFilesTest, TheGnomeFilesScriptSendsTheSelectedNamesFromTheShownFolder) {
    MailRecorder recorder; // the current folder is its work folder, as GNOME Files sets it
    QStringList expected;
    for (const QString& name : kSelectedNames)
        expected.append(MakeFile(recorder, name));
    const auto path = InstalledBinFirst();
    QByteArray output;
    EXPECT_EQ(RunProgram(Installed("share/ostrel/nautilus-scripts/Send by E-mail"), kSelectedNames,
                         &output),
              0)
        << output.toStdString();
    EXPECT_EQ(recorder.Attachments(), expected);
    EXPECT_FALSE(QFileInfo::exists(recorder.WorkDir() + "/pwned"));
}

TEST_F(InstalledFilesTest, TheApplicationEntryIsValidAndClaimsNoFileType) {
    for (const char* file :
         {"share/applications/ostrel-send.desktop", "share/Thunar/sendto/ostrel-send.desktop"}) {
        QByteArray output;
        EXPECT_EQ(RunProgram("desktop-file-validate", {Installed(file)}, &output), 0)
            << file << ": " << output.toStdString();
    }
    const auto groups =
        desktop_entry::ParseKeyFile(Installed("share/applications/ostrel-send.desktop"));
    const auto& entry = groups["Desktop Entry"];
    EXPECT_EQ(entry.value("Type"), "Application");
    EXPECT_EQ(entry.value("NoDisplay"), "true");
    EXPECT_EQ(entry.value("Icon"), "ostrel-send");
    // An entry that lists a type becomes its default opener wherever nothing else claims it.
    EXPECT_FALSE(entry.contains("MimeType")) << entry.value("MimeType").toStdString();
}

// A desktop with only the installed entries (and, for some cases, one viewer), asked the way
// file managers and `xdg-open` ask which program opens a file.
TEST_F(InstalledFilesTest, OstrelIsNeverTheDefaultOpener) {
    QTemporaryDir desktop;
    const QString viewerData = desktop.filePath("viewer");
    testing_support::WriteFile(viewerData + "/applications/viewer.desktop",
                               "[Desktop Entry]\nType=Application\nName=Viewer\nExec=true %f\n"
                               "MimeType=image/jpeg;image/png;video/x-msvideo;\n");
    // As its package's trigger leaves it: the cache xdg-mime reads the defaults from.
    testing_support::WriteFile(viewerData + "/applications/mimeinfo.cache",
                               "[MIME Cache]\nimage/jpeg=viewer.desktop;\n"
                               "image/png=viewer.desktop;\nvideo/x-msvideo=viewer.desktop;\n");
    for (const bool withViewer : {false, true}) {
        SCOPED_TRACE(withViewer ? "with a viewer" : "with no viewer");
        // The viewer's folder first: installed under /usr, the share folder also holds the
        // system's own viewers and their cache, which must not decide the answer.
        const QByteArray dataDirs = (withViewer ? QFile::encodeName(viewerData) + ':' : "") +
                                    QFile::encodeName(Installed("share"));
        const ScopedEnv data("XDG_DATA_DIRS", dataDirs);
        const ScopedEnv home("XDG_DATA_HOME", QFile::encodeName(desktop.filePath("home-data")));
        const ScopedEnv config("XDG_CONFIG_HOME", QFile::encodeName(desktop.filePath("config")));
        const ScopedEnv configDirs("XDG_CONFIG_DIRS",
                                   QFile::encodeName(desktop.filePath("config-dirs")));
        const ScopedEnv generic("XDG_CURRENT_DESKTOP", std::nullopt);
        const ScopedEnv kde("KDE_FULL_SESSION", std::nullopt);
        const ScopedEnv gnome("GNOME_DESKTOP_SESSION_ID", std::nullopt);
        for (const char* type :
             {"image/jpeg", "image/png", "video/x-msvideo", "application/octet-stream"}) {
            QByteArray answer;
            RunProgram("xdg-mime", {"query", "default", type}, &answer);
            EXPECT_FALSE(answer.contains("ostrel")) << type << ": " << answer.toStdString();
            // The query itself works: the viewer opens what it claims.
            if (withViewer && QByteArray(type) != "application/octet-stream") {
                EXPECT_EQ(answer.trimmed(), "viewer.desktop") << type;
            }
        }
    }
}

// Every file manager shows the same words for the entry, in English and German.
TEST_F(InstalledFilesTest, EveryFileManagerNamesTheEntryAlike) {
    const EntryCase entries[] = {
        {"share/applications/ostrel-send.desktop", "Desktop Entry"},
        {"share/kio/servicemenus/ostrel-send.desktop", "Desktop Action sendByEmail"},
        {"share/Thunar/sendto/ostrel-send.desktop", "Desktop Entry"},
        {"share/nemo/actions/ostrel-send.nemo_action", "Nemo Action"},
    };
    for (const EntryCase& entry : entries) {
        SCOPED_TRACE(entry.file);
        const auto group = desktop_entry::ParseKeyFile(Installed(entry.file))[entry.group];
        EXPECT_EQ(group.value("Name"), "Send by E-mail");
        EXPECT_EQ(group.value("Name[de]"), "Per E-Mail senden");
    }
    EXPECT_TRUE(QFileInfo::exists(Installed("share/ostrel/nautilus-scripts/Send by E-mail")));
}

} // namespace
