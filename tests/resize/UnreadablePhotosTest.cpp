// Photos the imaging library cannot shrink, sent through the host program as a user sends them:
// each is listed and goes as it is, and the one box before the mail program opens names it with
// its true reason. A valid photo past a decoder's limit is shrunk where the library can.
#include "common/FormatFileSize.h"
#include "platform/ui/ResourceContext.h"
#include "resources/ResourceIds.h"
#include "tests/mail/MailRecorder.h"
#include "tests/pixkit/HeifGrid.h"
#include "tests/pixkit/TestPictures.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vips/vips8>

using mail_testing::MailRecorder;

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString Write(const QString& path, const QByteArray& bytes) {
    testing_support::WriteFile(path, bytes);
    return path;
}

// A picture of noise in the format the extension names, cut to the given share of its bytes.
QString CutPicture(const QString& path, int width, int height, double share) {
    const QString whole = path + ".whole" + QFileInfo(path).suffix().prepend('.');
    if (path.endsWith(".avif")) {
        vips::VImage::gaussnoise(width, height)
            .cast(VIPS_FORMAT_UCHAR)
            .heifsave(
                QFile::encodeName(whole).constData(),
                vips::VImage::option()->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_AV1));
    } else {
        pixkit_testing::WriteNoise(whole, width, height);
    }
    const QByteArray bytes = ReadAll(whole);
    QFile::remove(whole);
    return Write(path, bytes.left(qsizetype(double(bytes.size()) * share)));
}

// A PNG whose header chunk's checksum is wrong.
QString PngWithBadChecksum(const QString& path) {
    pixkit_testing::WritePicture(path, 320, 240, {200, 30, 30});
    QByteArray bytes = ReadAll(path);
    bytes[8 + 8 + 13] = static_cast<char>(bytes[8 + 8 + 13] ^ 0x5A); // IHDR's CRC
    return Write(path, bytes);
}

// 138 bytes: a PNG header and a text chunk that claims 1.6 GB.
QByteArray PngWithHugeTextClaim() {
    QByteArray bytes = pixkit_testing::PngClaiming(64, 64).left(8 + 25);
    bytes += QByteArray("\x64\x80\x00\x00tEXt", 8);
    bytes += "Comment";
    bytes += QByteArray(138 - bytes.size(), 'A');
    return bytes;
}

struct HostRun {
    QString log;
    int exitCode = -1;
    long peakKilobytes = -1; // the host process's largest resident size, as it logged it
};

// ostrel-send with the photos, the user ticking the resize at the smallest preset and pressing
// OK; every box is answered and logged, and the host logs its largest resident size as it ends.
HostRun SendThroughHost(const QStringList& paths, const QString& logFile,
                        const QString& extraPreload = {},
                        const QList<std::pair<QString, QString>>& extraVariables = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QString preload = OSTREL_AUTOANSWER_LIB;
    if (!extraPreload.isEmpty())
        preload += ':' + extraPreload;
    env.insert("LD_PRELOAD", preload);
    env.insert("OSTREL_AUTOANSWER", "101=check 1000;select 1001 0;click 1");
    env.insert("OSTREL_REPORT_PEAK", "1");
    for (const auto& [name, value] : extraVariables)
        env.insert(name, value);

    std::vector<QByteArray> words{QByteArrayLiteral(OSTREL_OUT_DIR "/ostrel-send")};
    for (const QString& path : paths)
        words.push_back(QFile::encodeName(path));
    std::vector<QByteArray> variables;
    for (const QString& variable : env.toStringList())
        variables.push_back(variable.toLocal8Bit());
    auto pointers = [](std::vector<QByteArray>& list) {
        std::vector<char*> out;
        for (QByteArray& item : list)
            out.push_back(item.data());
        out.push_back(nullptr);
        return out;
    };
    std::vector<char*> argv = pointers(words);
    std::vector<char*> envp = pointers(variables);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray log = QFile::encodeName(logFile);
    posix_spawn_file_actions_addopen(&actions, 1, log.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    HostRun run;
    const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return run;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.log = QString::fromLocal8Bit(ReadAll(logFile));
    const qsizetype peak = run.log.lastIndexOf("PEAK_RESIDENT_KB ");
    if (peak >= 0)
        run.peakKilobytes = run.log.mid(peak + 17).section('\n', 0, 0).toLong();
    return run;
}

} // namespace

TEST(UnreadablePhotosTest, EachArrivesAndTheBoxNamesItWithItsTrueReason) {
    MailRecorder recorder;
    const QString w = recorder.WorkDir() + '/';
    const QString good = w + "good.jpg";
    pixkit_testing::WritePicture(good, 1600, 1200, {30, 90, 160});
    // A valid JPEG just past the bound of pixels decoded whole: it is shrunk as it is decoded.
    const QString wide = w + "14143.jpg";
    vips::VImage::black(14143, 14143).jpegsave(QFile::encodeName(wide).constData());

    struct Case {
        QString path;
        int reason;
    };
    const Case cases[] = {
        {CutPicture(w + "cut.jpg", 800, 600, 0.5), IDS_FULL_SIZE_DAMAGED},
        {CutPicture(w + "cut.png", 800, 600, 0.5), IDS_FULL_SIZE_DAMAGED},
        {CutPicture(w + "cut.heic", 512, 384, 0.5), IDS_FULL_SIZE_DAMAGED},
        {CutPicture(w + "cut.avif", 512, 384, 0.5), IDS_FULL_SIZE_DAMAGED},
        {CutPicture(w + "cut.webp", 800, 600, 0.5), IDS_FULL_SIZE_DAMAGED},
        {Write(w + "empty.jpg", {}), IDS_FULL_SIZE_DAMAGED},
        {PngWithBadChecksum(w + "checksum.png"), IDS_FULL_SIZE_DAMAGED},
        {Write(w + "claims.png", PngWithHugeTextClaim()), IDS_FULL_SIZE_DAMAGED},
        // A panorama past the HEIF decoder's 16384 pixels a side, in tiles of 512 as phones
        // store it.
        {Write(w + "panorama.heic", pixkit_testing::HeifGrid(w, 47, 9, 512, 24000, 4500)),
         IDS_FULL_SIZE_TOO_LARGE},
        // 81 megapixels in 255 x 78 tiles: each tile costs its decoder a start of its own.
        {Write(w + "tiles.heic", pixkit_testing::HeifGrid(w, 255, 78, 64, 16320, 4992)),
         IDS_FULL_SIZE_TOO_MANY_PARTS},
    };
    ASSERT_EQ(ReadAll(cases[7].path).size(), 138);
    QStringList paths{good, wide};
    for (const Case& c : cases)
        paths.append(c.path);

    const HostRun run = SendThroughHost(paths, recorder.Dir() + "/host.log");
    ASSERT_EQ(run.exitCode, 0) << run.log.toStdString();

    // Every photo arrives: the two pictures as shrunk copies, the others as they are.
    const QStringList sent = recorder.Attachments();
    ASSERT_EQ(sent.size(), paths.size()) << run.log.toStdString();
    EXPECT_EQ(QFileInfo(sent[0]).fileName(), "good.jpg");
    EXPECT_NE(sent[0], good);
    EXPECT_EQ(recorder.SeenPixelSize(0), QSize(320, 240));
    EXPECT_EQ(QFileInfo(sent[1]).fileName(), "14143.jpg");
    EXPECT_NE(sent[1], wide);
    EXPECT_EQ(recorder.SeenPixelSize(1), QSize(240, 240));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(sent[qsizetype(i) + 2], cases[i].path);

    // The dialog lists each with its name and size: a row has no resolution to show.
    for (const QString& path : paths) {
        QString size;
        FormatFileSize(QFileInfo(path).size(), size);
        EXPECT_TRUE(
            run.log.contains("ROW ctl1012 | " + QFileInfo(path).fileName() + '(' + size + ')'))
            << path.toStdString();
    }

    // One box names each of them, with its reason, and no other photo.
    const QString intro = platform::LoadResString(IDS_FULL_SIZE_INTRO);
    EXPECT_EQ(run.log.count(intro), 1) << run.log.toStdString();
    for (const Case& c : cases)
        EXPECT_TRUE(run.log.contains(platform::FormatResString(c.reason, c.path)))
            << c.path.toStdString() << "\n"
            << run.log.toStdString();
    // In the order the user chose them, in the box's details.
    qsizetype previous = run.log.indexOf("DETAILS");
    ASSERT_GE(previous, 0) << run.log.toStdString();
    for (const Case& c : cases) {
        const qsizetype at = run.log.indexOf(platform::FormatResString(c.reason, c.path), previous);
        EXPECT_GT(at, previous) << c.path.toStdString();
        previous = std::max(previous, at);
    }
    EXPECT_FALSE(run.log.contains(good + ':'));
    EXPECT_FALSE(run.log.contains(wide + ':'));
#ifndef __SANITIZE_ADDRESS__
    // The whole send, the host program and its libraries included.
    EXPECT_GT(run.peakKilobytes, 0);
    EXPECT_LT(run.peakKilobytes, 400 * 1024);
#endif
    // The box as the user saw it, for the record.
    const qsizetype box = run.log.indexOf(intro);
    std::printf("%s\n", qPrintable(run.log.mid(box, run.log.indexOf("\nMODAL", box) - box)));
    RecordProperty("PeakKilobytes", std::to_string(run.peakKilobytes));
    std::printf("peak resident size of the send: %ld KB\n", run.peakKilobytes);
}

// A file system that reports a lost write only when the file is closed: no copy cut short is
// attached; each photo goes as it is, named as one whose copy could not be written, or for which
// there was no room when the file system says so.
TEST(UnreadablePhotosTest, ACopyLostAtItsCloseIsNotAttachedAndIsNamed) {
    MailRecorder recorder;
    const QString w = recorder.WorkDir() + '/';
    QStringList paths;
    for (const char* name : {"a.jpg", "b.png", "c.tif", "d.bmp", "e.heic"}) {
        pixkit_testing::WriteNoise(w + name, 1024, 768);
        paths.append(w + name);
    }
    const struct {
        const char* error;
        int reason;
    } failures[] = {{"EIO", IDS_FULL_SIZE_WRITE_FAILED}, {"ENOSPC", IDS_FULL_SIZE_NO_SPACE}};
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.error);
        const HostRun run =
            SendThroughHost(paths, recorder.Dir() + "/host.log", OSTREL_LATE_CLOSE_LIB,
                            {{"OSTREL_FAIL_CLOSE_UNDER", recorder.PrivateRoot() + '/'},
                             {"OSTREL_FAIL_CLOSE_ERROR", failure.error}});
        ASSERT_EQ(run.exitCode, 0) << run.log.toStdString();
        const QList<mail_testing::RecordedMessage> messages = recorder.Messages();
        ASSERT_FALSE(messages.isEmpty());
        EXPECT_EQ(messages.last().attachments, paths) << run.log.toStdString();
        for (int i = 0; i < paths.size(); ++i)
            EXPECT_EQ(messages.last().sizes[std::size_t(i)], QFileInfo(paths[i]).size())
                << paths[i].toStdString();
        EXPECT_EQ(run.log.count(platform::LoadResString(IDS_FULL_SIZE_INTRO)), 1)
            << run.log.toStdString();
        for (const QString& path : paths)
            EXPECT_TRUE(run.log.contains(platform::FormatResString(failure.reason, path)))
                << path.toStdString() << "\n"
                << run.log.toStdString();
    }
}
