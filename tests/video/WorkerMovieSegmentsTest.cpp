// Copies coded in stretches side by side, each from a keyframe of the source by a run of its
// own (asked for on short clips through OSTREL_MOVIE_SEGMENTS, which the engine reads), against
// the copy one run makes of the same source: the same frames at the same moments, one valid
// stream that FFmpeg and GStreamer read to its end, each picture at its moment against the sound
// next to a join.
#include "tests/media/AviFixtures.h"
#include "tests/support/CapturedLogLines.h"
#include "tests/support/TestSupport.h"
#include "tests/video/MovieFixture.h"

#include <QFile>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// The stretches every copy made while it lives is coded in (1: one run).
class StretchesAskedFor {
public:
    explicit StretchesAskedFor(int count) {
        qputenv("OSTREL_MOVIE_SEGMENTS", QByteArray::number(count));
    }
    ~StretchesAskedFor() { qunsetenv("OSTREL_MOVIE_SEGMENTS"); }
    StretchesAskedFor(const StretchesAskedFor&) = delete;
    StretchesAskedFor& operator=(const StretchesAskedFor&) = delete;
};

struct VideoPackets {
    QList<qint64> pts; // in presentation order
    QList<qint64> dts; // in the file's order
    int keyframes = 0;
};

VideoPackets PacketsOf(const QString& path) {
    QByteArray out;
    testing_support::RunProgram("ffprobe",
                                {"-v", "error", "-select_streams", "v", "-show_entries",
                                 "packet=pts,dts,flags", "-of", "csv=p=0", path},
                                &out);
    VideoPackets packets;
    for (const QByteArray& line : out.split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(',');
        if (fields.size() < 3)
            continue;
        packets.pts.push_back(fields[0].toLongLong());
        packets.dts.push_back(fields[1].toLongLong());
        packets.keyframes += fields[2].startsWith('K') ? 1 : 0;
    }
    std::sort(packets.pts.begin(), packets.pts.end());
    return packets;
}

// The pictures GStreamer's own MP4 demuxer and H.264 decoder give of the copy, read to its end
// with its sound; -1 when GStreamer failed.
int GStreamerPictures(const QString& path, QByteArray* said) {
    const int status = testing_support::RunProgram("gst-launch-1.0",
                                                   {"-v",
                                                    "filesrc",
                                                    "location=" + path,
                                                    "!",
                                                    "qtdemux",
                                                    "name=d",
                                                    "d.video_0",
                                                    "!",
                                                    "queue",
                                                    "!",
                                                    "avdec_h264",
                                                    "!",
                                                    "fakesink",
                                                    "name=pictures",
                                                    "silent=false",
                                                    "d.audio_0",
                                                    "!",
                                                    "queue",
                                                    "!",
                                                    "fakesink"},
                                                   said);
    return status == 0 ? int(said->count("chain   ******* (pictures:sink)")) : -1;
}

bool HaveGStreamer() {
    return !QStandardPaths::findExecutable("gst-launch-1.0").isEmpty();
}

} // namespace

TEST_F(MovieWorkerTest, ACopyCodedInStretchesHasTheFramesAndTimesOfTheCopyOfOneRun) {
    SelectMovieCompressors();
    // Keyframes every half second; 60 and 50 frames a second are thinned to 30, so joins fall
    // between the copy's slots; 30 and 24 keep every frame.
    const struct {
        const char* name;
        int rate;
        QStringList codecs;
    } cases[] = {
        {"s60.mp4", 60, {"-c:v", "libx264", "-preset", "veryfast", "-g", "30", "-c:a", "aac"}},
        {"s50.mov", 50, {"-c:v", "libx264", "-preset", "veryfast", "-g", "25", "-c:a", "aac"}},
        {"s30.mkv", 30, {"-c:v", "libx264", "-preset", "veryfast", "-g", "15", "-c:a", "aac"}},
        // HEVC with open GOPs: pictures after a keyframe that show before it belong to the
        // stretch before.
        {"h30.mp4",
         30,
         {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
          "keyint=15:open-gop=1:log-level=error", "-tag:v", "hvc1", "-c:a", "aac"}},
        {"s30.webm",
         30,
         {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-g", "15", "-c:a", "libopus"}},
        {"s24.3gp",
         24,
         {"-c:v", "libx264", "-preset", "veryfast", "-g", "12", "-c:a", "aac", "-ar", "16000",
          "-ac", "1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = MakeMovie(Path(c.name), c.codecs, "320x240", c.rate, 3.0);
        const QString whole = Path(QString(c.name) + ".whole.mp4");
        const QString cut = Path(QString(c.name) + ".cut.mp4");
        {
            const StretchesAskedFor one(1);
            ASSERT_TRUE(Compress(source, whole));
        }
        {
            const StretchesAskedFor three(3);
            QLoggingCategory::setFilterRules(QStringLiteral("ostrel.media.info=true"));
            const testing_support::CapturedLogLines log;
            ASSERT_TRUE(Compress(source, cut));
            QLoggingCategory::setFilterRules(QString());
            EXPECT_FALSE(
                log.LineWith("ostrel.media", QString(c.name), "coded in 3 stretches").isEmpty());
        }
        const VideoPackets a = PacketsOf(whole);
        const VideoPackets b = PacketsOf(cut);
        ASSERT_EQ(a.pts.size(), std::min(c.rate, 30) * 3);
        EXPECT_EQ(b.pts, a.pts);   // no frame lost or doubled at a join, none moved
        EXPECT_GE(b.keyframes, 3); // each stretch starts with one of its own
        EXPECT_TRUE(std::is_sorted(b.dts.begin(), b.dts.end()) &&
                    std::adjacent_find(b.dts.begin(), b.dts.end()) == b.dts.end());
        EXPECT_EQ(Probe(cut, "stream=codec_name"), "codec_name=h264\ncodec_name=aac\n");
        EXPECT_EQ(Probe(cut, "stream=nb_frames"), Probe(whole, "stream=nb_frames"));
        EXPECT_EQ(PlayBack(cut), "");
        if (HaveGStreamer()) {
            QByteArray said;
            EXPECT_EQ(GStreamerPictures(cut, &said), a.pts.size()) << said.right(2000).constData();
        }
        EXPECT_TRUE(PartialFiles().isEmpty());
    }
}

// A one-frame flash and its beep on either side of a join: at the keyframe where the second
// stretch starts (a slot the first stretch codes) and two source frames later (the second
// stretch's first slot).
TEST_F(MovieWorkerTest, AFlashAtAJoinKeepsItsMomentAgainstItsBeep) {
    SelectMovieCompressors();
    constexpr int kRate = 60;
    constexpr double kHalfCopyFrame = 0.5 / 30;
    const QStringList codecs{"-c:v", "libx264", "-preset", "ultrafast", "-g", "60", "-c:a", "aac"};
    for (const int flashFrame : {60, 62}) {
        SCOPED_TRACE(flashFrame);
        const QString source = Path(QString("join%1.mp4").arg(flashFrame));
        ASSERT_TRUE(
            MakeFlashClip(source, kRate, 3.0, flashFrame, double(flashFrame) / kRate, codecs));
        const QString copy = Path(QString("join%1.copy.mp4").arg(flashFrame));
        const QString whole = Path(QString("join%1.whole.mp4").arg(flashFrame));
        {
            const StretchesAskedFor three(3);
            QLoggingCategory::setFilterRules(QStringLiteral("ostrel.media.info=true"));
            const testing_support::CapturedLogLines log;
            ASSERT_TRUE(Compress(source, copy));
            QLoggingCategory::setFilterRules(QString());
            EXPECT_FALSE(
                log.LineWith("ostrel.media", source.section('/', -1), "coded in 3 stretches")
                    .isEmpty());
        }
        {
            const StretchesAskedFor one(1);
            ASSERT_TRUE(Compress(source, whole));
        }
        const std::optional<double> sourceFlash = FlashTime(source, 160, 120);
        const std::optional<double> sourceBeep = BeepTime(source);
        const std::optional<double> flash = FlashTime(copy, 160, 120);
        const std::optional<double> beep = BeepTime(copy);
        ASSERT_TRUE(sourceFlash && sourceBeep && flash && beep);
        EXPECT_EQ(flash, FlashTime(whole, 160, 120));
        EXPECT_NEAR(*flash - *beep, 0.0, kHalfCopyFrame);
        EXPECT_NEAR(*flash - *beep, *sourceFlash - *sourceBeep, kHalfCopyFrame);
        EXPECT_NEAR(StreamStart(copy, "v") - StreamStart(copy, "a"),
                    StreamStart(source, "v") - StreamStart(source, "a"), 0.001);
    }
}

// Stopped while its stretches are being planned, started or coded, a copy leaves no thread
// running, no file and no event behind.
TEST_F(MovieWorkerTest, StoppingACopyCodedInStretchesLeavesNothing) {
    SelectMovieCompressors();
    const QString source = MakeMovie(
        Path("long.mp4"), {"-c:v", "libx264", "-preset", "ultrafast", "-g", "15", "-c:a", "aac"},
        "640x360", 30, 20.0);
    const StretchesAskedFor three(3);
    for (const int afterMs : {0, 50, 300}) {
        SCOPED_TRACE(afterMs);
        const QString target = Path(QString("stopped%1.mp4").arg(afterMs));
        const int threads = avi_fixtures::ThreadCount();
        m_pWorker->SetSourceFile(source);
        m_pWorker->SetTargetFile(target);
        ASSERT_EQ(m_pWorker->StartCompression(), 1);
        testing_support::WaitFor([] { return false; }, afterMs);
        m_pWorker->StopCompression();
        EXPECT_EQ(avi_fixtures::ThreadCount(), threads);
        EXPECT_FALSE(QFile::exists(target));
        EXPECT_TRUE(PartialFiles().isEmpty());
    }
    testing_support::WaitFor([] { return false; }, 200);
    EXPECT_EQ(m_parent.nComplete + m_parent.nAborted, 0);
}
