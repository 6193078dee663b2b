// Why a video went as it is: the lines the engine and the batch write when their logging
// categories are turned on, and the silence when they are not. A real batch over real clips.
#include "platform/base/TempFolder.h"
#include "platform/media/DeviceCatalogue.h"
#include "tests/media/AviFixtures.h"
#include "tests/support/CapturedLogLines.h"
#include "tests/support/CatalogueSeams.h"
#include "tests/support/TestSupport.h"
#include "video/CompressProgressDlg.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using testing_support::CapturedLogLines;

const QString kMedia = QStringLiteral("ostrel.media");

class BatchDiagnosticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("TMPDIR", QFile::encodeName(m_dir.filePath("tmp")));
        QDir().mkpath(m_dir.filePath("tmp"));
    }
    void TearDown() override {
        QLoggingCategory::setFilterRules(QString());
        qunsetenv("TMPDIR");
    }

    // Videos that each go as they are, for a different reason: an MPEG-4 clip tagged DivX 5
    // (passed through), a coarse MPEG-4 clip whose Cinepak copy would be larger, an MJPEG clip
    // whose main header declares a thousand streams (refused before it is read), one with two
    // video streams (one compressor, one video stream) and one cut off at 60 % of its bytes.
    QStringList Fallbacks() {
        const QString divx = m_dir.filePath("divx clip.avi");
        const QString tight = m_dir.filePath("tight.avi");
        const QString refused = m_dir.filePath("absurd header.avi");
        EXPECT_EQ(
            testing_support::RunProgram("ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                                   "testsrc=size=160x120:rate=10", "-t", "1",
                                                   "-c:v", "mpeg4", "-vtag", "DX50", divx}),
            0);
        EXPECT_EQ(testing_support::RunProgram("ffmpeg",
                                              {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                               "testsrc2=size=160x120:rate=10:duration=1", "-c:v",
                                               "mpeg4", "-q:v", "31", "-vtag", "XVID", tight}),
                  0);
        EXPECT_TRUE(avi_fixtures::MakeClip(refused, {1, false, 1.0, 10}));
        // The main header's stream count sits 56 bytes into the file.
        EXPECT_TRUE(avi_fixtures::PatchFile(refused, 56, avi_fixtures::Le32(1000)));
        const QString twoVideos = m_dir.filePath("two videos.avi");
        EXPECT_TRUE(avi_fixtures::MakeClip(twoVideos, {2, false, 1.0, 10}));
        const QString whole = m_dir.filePath("whole.avi");
        const QString cutOff = m_dir.filePath("cut off.avi");
        EXPECT_TRUE(avi_fixtures::MakeClip(whole, {1, true, 2.0, 10}));
        QFile file(whole);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        testing_support::WriteFile(cutOff, bytes.left(bytes.size() * 6 / 10));
        return {divx, tight, refused, twoVideos, cutOff};
    }

    // Runs the batch as the send does; every video must come back as its source.
    void RunBatch(const QStringList& videos) {
        QStringList sources = videos;
        QStringList targets;
        for (const QString& source : sources)
            targets.append(m_copies.NewCopyPath(QFileInfo(source).fileName()));
        CCompressProgressDlg dialog(nullptr, &m_copies);
        ASSERT_TRUE(dialog.SetFileLists(&sources, &targets));
        EXPECT_EQ(dialog.DoModal(), kBatchDone);
        EXPECT_EQ(targets, videos);
    }

    QTemporaryDir m_dir;
    platform::CallTempFolder m_copies;
};

TEST_F(BatchDiagnosticsTest, EachVideoThatGoesAsItIsHasALineWithItsNameAndWhy) {
    const QStringList videos = Fallbacks();
    QLoggingCategory::setFilterRules(QStringLiteral("ostrel.*.info=true"));
    CapturedLogLines captured;
    RunBatch(videos);
    const QStringList media = captured.Of(kMedia);

    struct Case {
        const char* file;
        const char* reason;
    };
    const Case cases[] = {
        {"divx clip.avi", "DivX"},
        {"divx clip.avi", "passed through, never transcoded"},
        {"tight.avi", "is not smaller than its source"},
        {"absurd header.avi", "too many streams"},
        {"absurd header.avi", "sent as it is"},
        {"two videos.avi", "a second video stream"},
        {"cut off.avi", "shorter than its RIFF header says"},
        {"cut off.avi", "its transcoding failed"},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(captured.LineWith(kMedia, c.file, c.reason).isEmpty())
            << c.file << " / " << c.reason << " in:\n"
            << qPrintable(media.join('\n'));
    // The size line gives the source's size, as it stands on disk.
    const QString sizes = captured.LineWith(kMedia, "tight.avi", "is not smaller than its source");
    const qint64 sourceSize = QFileInfo(videos[1]).size();
    EXPECT_TRUE(sizes.contains(QStringLiteral("source of %1 bytes").arg(sourceSize)))
        << qPrintable(sizes);
}

TEST_F(BatchDiagnosticsTest, ACompressorMissingFromTheCatalogueSaysWhatHappensInstead) {
    using platform::media::CompressorEntry;
    const CompressorEntry cinepak{
        QStringLiteral("Cinepak Codec by Radius"), platform::media::kOwnCinepakEncoder, {}};
    const CompressorEntry pcm{QStringLiteral("PCM signed 16-bit little-endian"), "pcm_s16le", {}};
    // An empty category leaves the file to go as it is, and the batch goes on; a name missing
    // from a category that lists others leaves that kind unbound (for sound: copied as it is).
    struct Case {
        std::vector<CompressorEntry> video, audio;
        int end;
        const char* name;
        const char* what;
    };
    const Case cases[] = {
        {{}, {pcm}, kBatchDone, "Cinepak Codec by Radius", "the catalogue lists none"},
        {{}, {pcm}, kBatchDone, "Cinepak Codec by Radius", "it goes as it is"},
        {{cinepak}, {pcm}, kBatchDone, "GSM 6.10", "in the catalogue"},
        {{cinepak}, {pcm}, kBatchDone, "GSM 6.10", "sound is copied as it is"},
    };
    const QString clip = m_dir.filePath("clip.avi");
    ASSERT_TRUE(avi_fixtures::MakeClip(clip, {1, true, 1.0, 10}));
    for (const Case& c : cases) {
        const testing_support::ScopedCatalogueOverride catalogue(
            std::make_shared<testing_support::FixedCatalogue>(c.video, c.audio));
        QLoggingCategory::setFilterRules(QStringLiteral("ostrel.media.info=true"));
        CapturedLogLines captured;
        QStringList sources{clip};
        QStringList targets{m_copies.NewCopyPath(QStringLiteral("clip.avi"))};
        CCompressProgressDlg dialog(nullptr, &m_copies);
        ASSERT_TRUE(dialog.SetFileLists(&sources, &targets));
        EXPECT_EQ(dialog.DoModal(), c.end) << c.name;
        const QStringList media = captured.Of(kMedia);
        EXPECT_FALSE(captured.LineWith(kMedia, c.name, c.what).isEmpty())
            << c.name << " in:\n"
            << qPrintable(media.join('\n'));
    }
}

TEST_F(BatchDiagnosticsTest, WithNoRulesSetTheModuleWritesNothing) {
    const QStringList videos = Fallbacks();
    QLoggingCategory::setFilterRules(QString());
    CapturedLogLines captured;
    RunBatch(videos);
    for (const CapturedLogLines::Line& line : captured.Lines())
        EXPECT_FALSE(line.category.startsWith(QLatin1String("ostrel.")))
            << qPrintable(line.category) << ": " << qPrintable(line.text);
}

} // namespace
