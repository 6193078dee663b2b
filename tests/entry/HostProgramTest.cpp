/*
 * Runs host programs as separate processes and judges them by exit code, printed text and the
 * attachments a mail recorder receives. RunAnswered prepares the environment, waits for the end
 * and returns a RunResult; ModalLines then picks the logged windows out of its output, so a test
 * can check their number, order and text. The last two tests look at the built files instead,
 * through nm, strings and the program's own version output.
 */
#include "tests/mail/MailRecorder.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

const QString kOut = QStringLiteral(OSTREL_OUT_DIR);

struct RunResult {
    // Stays -1 when the program could not start, ran past the time limit or crashed, so such a run
    // never passes for an exit with 0 or 1.
    int exitCode = -1;
    QString output;
};

// Runs a host program with its modal windows answered and logged.
RunResult RunAnswered(const QString& program, const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("LD_PRELOAD", OSTREL_AUTOANSWER_LIB);
    process.setProcessEnvironment(env);
    // Standard error joins standard output, so one read returns the log lines whichever channel
    // they were written to.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    RunResult result;
    if (!process.waitForFinished(60000)) {
        // The second wait lets the killed process be collected before the QProcess is destroyed.
        // The result returned here has code -1 and no output.
        process.kill();
        process.waitForFinished();
        return result;
    }
    // Qt's exit code is only valid after a normal exit, so a crash is turned into -1.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromLocal8Bit(process.readAll());
    return result;
}

// Runs ostrel-send from the given folder.
RunResult RunHost(const QString& folder, const QStringList& arguments) {
    // The program is started from the folder given, which lets a test run a copy with chosen files
    // beside it.
    return RunAnswered(folder + "/ostrel-send", arguments);
}

// Keeps the order of the output, so index 0 is the window logged first.
QStringList ModalLines(const QString& output) {
    QStringList lines;
    for (const QString& line : output.split('\n'))
        if (line.startsWith("MODAL "))
            lines.append(line);
    return lines;
}

TEST(HostProgramTest, WithoutTheResourceLibraryTheProcessShowsTheTextAndEndsWithOne) {
    QTemporaryDir folder;
    ASSERT_TRUE(QFile::copy(kOut + "/ostrel-send", folder.filePath("ostrel-send")));
    // Resolves a link to the real library file, while the copy keeps the .so.1 name. Only these
    // two files are copied, which leaves the folder without the resource library.
    ASSERT_TRUE(QFile::copy(QFileInfo(kOut + "/libOstrel.so.1").canonicalFilePath(),
                            folder.filePath("libOstrel.so.1")));
    const RunResult run = RunHost(folder.path(), {"/nonexistent.jpg"});
    EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
    const QStringList modals = ModalLines(run.output);
    // The path handed over does not exist either, yet one window is expected: the resource failure
    // ends the run before the missing file is reported.
    ASSERT_EQ(modals.size(), 1) << run.output.toStdString();
    EXPECT_TRUE(modals[0].contains("| Failed to load resource file"));
}

TEST(HostProgramTest, MissingPathsAreReportedInOrderAndTheHostEndsWithZero) {
    QTemporaryDir folder;
    // The spaces check that the path arrives as one argument and is shown whole.
    const QString missing = folder.filePath("no such photo.jpg");
    const RunResult run = RunHost(kOut, {missing, QString::fromLatin1("relative-missing.avi")});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    const QStringList modals = ModalLines(run.output);
    ASSERT_EQ(modals.size(), 2) << run.output.toStdString();
    EXPECT_TRUE(modals[0].contains(missing));
    EXPECT_TRUE(modals[1].contains("relative-missing.avi"));
}

// A name that is not UTF-8 ("café.txt" in Latin-1) from the command line reaches the mail program
// with the very bytes of the file, under its name in UTF-8.
TEST(HostProgramTest, ALatin1NameFromTheCommandLineArrivesUnderItsUtf8Name) {
    mail_testing::MailRecorder recorder;
    // Built as bytes, because a lone E9 is not valid UTF-8 and would not survive a trip through
    // QString. The hex escape ends at the dot, which is no hex digit.
    const QByteArray path = QFile::encodeName(recorder.WorkDir()) + "/caf\xe9.txt";
    // Opened with the system call for the same reason, and O_EXCL makes the test fail rather than
    // reuse a file already there.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "latin-1", 7), 7);
    ::close(fd);
    // The shell's printf makes the byte, so the arguments handed over here are plain ASCII.
    const RunResult run =
        RunAnswered("/bin/sh", {"-c", "exec \"$0\" \"$1$(printf 'caf\\351.txt')\"",
                                kOut + "/ostrel-send", recorder.WorkDir() + '/'});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(ModalLines(run.output).isEmpty()) << run.output.toStdString();
    const QList<QByteArray> handed = recorder.AttachmentBytes();
    ASSERT_EQ(handed.size(), 1) << run.output.toStdString();
    // The mail program is handed a path in the private outbox, not the original one, so the name
    // can be UTF-8 while the content is compared separately below.
    EXPECT_TRUE(handed[0].startsWith(QFile::encodeName(recorder.PrivateRoot()) + "/outbox/"));
    EXPECT_TRUE(handed[0].endsWith(QStringLiteral("/café.txt").toUtf8())) << handed[0].data();
    EXPECT_EQ(recorder.SeenBytes(0), "latin-1");
    ::unlink(path.constData()); // the fixture's clean-up names files the Qt way
}

TEST(HostProgramTest, AHostWithoutQtGetsAnApplicationMadeByTheModule) {
    // The missing photo gives the module a window to show, which proves that Qt works in a host
    // that never set it up.
    const RunResult run =
        RunAnswered(OSTREL_PLAIN_HOST, {kOut + "/libOstrel.so.1", "/nonexistent/photo.jpg"});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("answered 1 1")) << run.output.toStdString();
    const QStringList modals = ModalLines(run.output);
    ASSERT_EQ(modals.size(), 1) << run.output.toStdString();
    EXPECT_TRUE(modals[0].contains("/nonexistent/photo.jpg"));
}

TEST(HostProgramTest, UnloadingTheModuleFreesTheResourceLibrary) {
    // No files are passed, so the run is about loading and unloading alone. The expected text
    // needs 1 while the module is loaded and 0 afterwards, so a library never mapped would fail
    // too.
    const RunResult run = RunAnswered(OSTREL_PLAIN_HOST, {kOut + "/libOstrel.so.1"});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("answered 1 1")) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(
        "resource library mapped while loaded 1, after unloading 0; module unloaded"))
        << run.output.toStdString();
}

TEST(HostProgramTest, TheModuleExportsOnlySendPicByEmail) {
    QByteArray symbols;
    ASSERT_EQ(testing_support::RunProgram("nm", {"-D", "--defined-only", kOut + "/libOstrel.so"},
                                          &symbols),
              0);
    QStringList functions;
    for (const QByteArray& line : symbols.split('\n')) {
        // A defined symbol is listed as address, type and name, as in "0000000000001130 T
        // SendPicByEmail". The letters kept are code, weak, indirect and unique symbols; plain
        // data such as D or B is passed over.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() == 3 && QByteArray("TtWiu").contains(fields[1]))
            functions.append(QString::fromLatin1(fields[2]));
    }
    // Comparing the whole list catches a helper that slips into the exports as well as the entry
    // point going missing.
    EXPECT_EQ(functions, QStringList{"SendPicByEmail"});
}

TEST(HostProgramTest, VersionsAreReadable) {
    QByteArray output;
    ASSERT_EQ(testing_support::RunProgram(kOut + "/ostrel-send", {"--version"}, &output), 0);
    EXPECT_TRUE(output.contains("1.0.15") && output.contains("2.0.0"));
    QByteArray strings;
    testing_support::RunProgram("strings", {kOut + "/libOstrel.so"}, &strings);
    // Searched for in the library's raw bytes, so the labels and values must be stored there as
    // continuous readable text.
    EXPECT_TRUE(strings.contains("FileVersion: 1.0.15"));
    EXPECT_TRUE(strings.contains("ProductVersion: 2.0.0"));
    EXPECT_TRUE(strings.contains("FileDescription: Ostrel"));
}

} // namespace
