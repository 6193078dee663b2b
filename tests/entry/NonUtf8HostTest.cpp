// Files whose names are not UTF-8 (Latin-1, as old disks, archives and file managers hand them
// over), given absolute or relative, to ostrel-send and to a host without Qt: each is listed with
// its size and counted in the total, the photos are shrunk and the video compressed as chosen,
// and every file reaches the mail program under its name in UTF-8.
#include "common/FormatFileSize.h"
#include "tests/mail/MailRecorder.h"
#include "tests/media/AviFixtures.h"
#include "tests/pixkit/TestPictures.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kOut = QStringLiteral(OSTREL_OUT_DIR);

struct Attachment {
    QByteArray name; // as the file system holds it
    QString arrives; // the name the mail program gets
};

const Attachment kFiles[] = {
    {"caf\xe9.jpg", QString::fromUtf8("café.jpg")},
    {"caf\xe9.png", QString::fromUtf8("café.png")},
    {"clip\xe9.avi", QString::fromUtf8("clipé.avi")},
    {"caf\xe9.txt", QString::fromUtf8("café.txt")},
};

// The bytes as octal escapes for the shell's printf, so that what QProcess hands over is ASCII.
QString Escaped(const QByteArray& bytes) {
    QString text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f && c != '\\' && c != '%')
            text += QChar(c);
        else
            text += QString::asprintf("\\0%03o", byte);
    }
    return text;
}

// Runs program in folder with arguments taken byte for byte, its modal windows answered and
// logged: resize to the second preset, compress the videos, OK.
QString RunAnswered(const QString& folder, const QByteArray& program,
                    const QList<QByteArray>& arguments, int* exitCode) {
    QStringList line{"-c",
                     "p=$(printf '%b' \"$1\"); shift; for a; do set -- \"$@\" \"$(printf '%b' "
                     "\"$a\")\"; shift; done; "
                     "export LD_PRELOAD=\"$OSTREL_TEST_PRELOAD\"; exec \"$p\" \"$@\"",
                     "sh", Escaped(program)};
    for (const QByteArray& argument : arguments)
        line << Escaped(argument);
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("OSTREL_TEST_PRELOAD", OSTREL_AUTOANSWER_LIB);
    env.insert("OSTREL_AUTOANSWER", "101=check 1000;select 1001 1;check 1002;click 1");
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start("/bin/sh", line);
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        *exitCode = -1;
    } else {
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    return QString::fromUtf8(process.readAll());
}

// Writes the fixtures under ASCII names (the tools take UTF-8 paths), then gives each its name.
void MakeFiles(const QString& folder) {
    pixkit_testing::WritePicture(folder + "/make.jpg", 2048, 1536, {200, 120, 40});
    pixkit_testing::WritePicture(folder + "/make.png", 1024, 768, {40, 120, 200});
    ASSERT_TRUE(avi_fixtures::MakeClip(folder + "/make.avi"));
    testing_support::WriteFile(folder + "/make.txt", "a letter, not UTF-8 by name");
    const char* made[] = {"make.jpg", "make.png", "make.avi", "make.txt"};
    for (int k = 0; k < 4; ++k)
        ASSERT_EQ(std::rename(QFile::encodeName(folder + '/' + made[k]).constData(),
                              (QFile::encodeName(folder) + '/' + kFiles[k].name).constData()),
                  0);
}

int64_t SizeOf(const QByteArray& path) {
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 ? info.st_size : -1;
}

QString Size(int64_t bytes) {
    QString text;
    FormatFileSize(bytes, text);
    return text;
}

QStringList LinesStarting(const QString& output, const QString& start) {
    QStringList lines;
    for (const QString& line : output.split('\n'))
        if (line.startsWith(start))
            lines.append(line.mid(start.size()));
    return lines;
}

} // namespace

TEST(NonUtf8HostTest, Latin1NamedFilesAreListedShrunkAndArriveUnderUtf8Names) {
    enum Host { OstrelSend, PlainHost };
    const struct {
        Host host;
        bool relative;
    } runs[] = {{OstrelSend, false}, {OstrelSend, true}, {PlainHost, false}, {PlainHost, true}};
    for (const auto& run : runs) {
        const std::string what =
            std::string(run.host == OstrelSend ? "ostrel-send" : "plain host") +
            (run.relative ? ", relative" : ", absolute");
        mail_testing::MailRecorder recorder;
        MakeFiles(recorder.WorkDir());
        if (HasFatalFailure())
            return;
        const QByteArray folder = QFile::encodeName(recorder.WorkDir());
        QList<QByteArray> arguments;
        if (run.host == PlainHost)
            arguments << QFile::encodeName(kOut + "/libOstrel.so.1");
        int64_t total = 0;
        QStringList rows;
        for (const Attachment& file : kFiles) {
            arguments << (run.relative ? file.name : folder + '/' + file.name);
            total += SizeOf(folder + '/' + file.name);
            rows << file.arrives + '(' + Size(SizeOf(folder + '/' + file.name)) + ')';
        }
        int exitCode = -1;
        const QString host = run.host == OstrelSend ? kOut + "/ostrel-send" : OSTREL_PLAIN_HOST;
        const QString output =
            RunAnswered(recorder.WorkDir(), QFile::encodeName(host), arguments, &exitCode);
        const std::string log = what + ":\n" + output.toStdString();
        EXPECT_EQ(exitCode, 0) << log;

        EXPECT_EQ(LinesStarting(output, "ROW ctl1012 | "), rows) << log;
        const QStringList totals = LinesStarting(output, "LABEL ctl1004 | ");
        ASSERT_EQ(totals.size(), 1) << log;
        EXPECT_TRUE(totals[0].endsWith(' ' + Size(total))) << log;
        // The options dialog and the video progress, no box: everything went as chosen.
        for (const QString& modal : LinesStarting(output, "MODAL "))
            EXPECT_TRUE(modal.startsWith("dlg101 ") || modal.startsWith("dlg104 ")) << log;

        const QList<QByteArray> handed = recorder.AttachmentBytes();
        ASSERT_EQ(handed.size(), 4) << log;
        for (int k = 0; k < 4; ++k) {
            EXPECT_TRUE(
                handed[k].startsWith(QFile::encodeName(recorder.PrivateRoot()) + "/outbox/"))
                << log;
            EXPECT_TRUE(handed[k].endsWith('/' + kFiles[k].arrives.toUtf8())) << handed[k].data();
        }
        EXPECT_EQ(recorder.SeenPixelSize(0), QSize(640, 480)) << log;
        EXPECT_EQ(QImage(QString::fromUtf8(handed[1])).size(), QSize(640, 480)) << log;
        EXPECT_EQ(avi_fixtures::VideoCodecTag(QString::fromUtf8(handed[2])), "cvid") << log;
        EXPECT_EQ(recorder.SeenBytes(3), "a letter, not UTF-8 by name") << log;
        // Nothing of the user's was changed; the fixture's clean-up names files the Qt way.
        for (const Attachment& file : kFiles) {
            const QByteArray path = folder + '/' + file.name;
            EXPECT_GT(SizeOf(path), 0) << log;
            ::unlink(path.constData());
        }
    }
}

// Installed in a folder whose name is not UTF-8, the program still finds the module beside it,
// and the module its resource library and its runner.
TEST(NonUtf8HostTest, TheProgramRunsFromAFolderWhoseNameIsNotUtf8) {
    mail_testing::MailRecorder recorder;
    const QByteArray folder = QFile::encodeName(recorder.Dir()) + "/programme\xe9";
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    for (const char* file :
         {"ostrel-send", "libOstrel.so.1", "libZQPixkitU.so.1", "OstrelU.rpk", "ostrel-handoff"}) {
        QFile source(QFileInfo(kOut + '/' + file).canonicalFilePath());
        ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << file;
        const QByteArray target = folder + '/' + file;
        const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
        ASSERT_GE(fd, 0) << file;
        const QByteArray bytes = source.readAll();
        ASSERT_EQ(::write(fd, bytes.constData(), bytes.size()), bytes.size()) << file;
        ::close(fd);
    }
    const QString letter = recorder.WorkDir() + "/letter.txt";
    testing_support::WriteFile(letter, "a letter");
    int exitCode = -1;
    const QString output = RunAnswered(
        recorder.WorkDir(), "/bin/sh",
        {"-c", "exec \"$0\" \"$@\"", folder + "/ostrel-send", QFile::encodeName(letter)},
        &exitCode);
    EXPECT_EQ(exitCode, 0) << output.toStdString();
    EXPECT_TRUE(LinesStarting(output, "MODAL ").isEmpty()) << output.toStdString();
    EXPECT_EQ(recorder.Attachments(), QStringList{letter}) << output.toStdString();
    for (const char* file :
         {"ostrel-send", "libOstrel.so.1", "libZQPixkitU.so.1", "OstrelU.rpk", "ostrel-handoff"})
        ::unlink((folder + '/' + file).constData());
    ::rmdir(folder.constData());
}

// A box that names such a file names it as a person reads it.
TEST(NonUtf8HostTest, BoxesNameSuchFilesByTheirLetters) {
    mail_testing::MailRecorder recorder;
    const QByteArray folder = QFile::encodeName(recorder.WorkDir());
    ASSERT_EQ(::mkdir((folder + "/dossier\xe9.txt").constData(), 0700), 0);
    int exitCode = -1;
    const QString output =
        RunAnswered(recorder.WorkDir(), QFile::encodeName(kOut + "/ostrel-send"),
                    {folder + "/absent caf\xe9.jpg", "dossier\xe9.txt"}, &exitCode);
    EXPECT_EQ(exitCode, 0) << output.toStdString();
    const QStringList boxes = LinesStarting(output, "MODAL ");
    ASSERT_EQ(boxes.size(), 2) << output.toStdString();
    EXPECT_TRUE(boxes[0].contains(recorder.WorkDir() + QString::fromUtf8("/absent café.jpg")))
        << output.toStdString();
    EXPECT_TRUE(boxes[1].contains(QString::fromUtf8("dossieré.txt"))) << output.toStdString();
    ::rmdir((folder + "/dossier\xe9.txt").constData());
}
