// The H.264 copies' shape and timing: fitted into a box that turns with the picture and never
// enlarged, and at fewer frames a second, each picture at its own moment against the sound.
#include "tests/support/TestSupport.h"
#include "tests/video/MovieFixture.h"

#include <QList>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>

namespace {

int FrameCount(const QString& path) {
    QByteArray out;
    testing_support::RunProgram("ffprobe",
                                {"-v", "error", "-count_frames", "-select_streams", "v",
                                 "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", path},
                                &out);
    return out.trimmed().toInt();
}

} // namespace

TEST_F(MovieWorkerTest, FramesAreFittedIntoABoxThatTurnsWithThePictureAndNeverGrow) {
    SelectMovieCompressors();
    const QStringList h264{"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"};
    const QStringList mjpeg{"-c:v", "mjpeg", "-c:a", "pcm_s16le"};
    const struct {
        const char* name;
        const char* size; // as stored
        QStringList codecs;
        const char* pixelFormat;
        int degrees; // the display matrix's turn
        int width, height;
    } cases[] = {
        {"odd.mov", "321x241", mjpeg, "yuvj444p", 0, 320, 240},
        {"odd.mp4", "101x75", h264, "yuv444p", 0, 100, 74},
        {"odd-turned.mp4", "101x75", h264, "yuv444p", 90, 74, 100},
        {"portrait.mp4", "1080x1920", h264, "yuv420p", 0, 720, 1280},
        {"sideways.mp4", "1920x1080", h264, "yuv420p", 90, 720, 1280},
        {"upside-down.mp4", "1920x1080", h264, "yuv420p", 180, 1280, 720},
        {"tall.mp4", "720x1600", h264, "yuv420p", 0, 576, 1280},
        {"wide.mp4", "1920x1088", h264, "yuv420p", 0, 1270, 720},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = MakeMovie(Path(c.name), c.codecs, c.size, 30, 0.2, c.pixelFormat);
        ASSERT_EQ(Probe(source, "stream=width,height").replace("\nheight=", "x"),
                  QByteArray("width=") + c.size + "\n");
        if (c.degrees) {
            ASSERT_TRUE(TurnFirstTrack(source, c.degrees));
        }
        const QString copy = Path(QString(c.name) + ".copy.mp4");
        ASSERT_TRUE(Compress(source, copy));
        EXPECT_EQ(Probe(copy, "stream=width,height"),
                  QString("width=%1\nheight=%2\n").arg(c.width).arg(c.height).toUtf8());
        EXPECT_FALSE(Probe(copy, "stream_side_data=rotation").contains("rotation="));
        // Upright: the stored white top shows at the top, or on the side the turn takes it to.
        const Halves h = FirstFrameHalves(copy, c.width, c.height);
        const double white = c.degrees == 0     ? h.top
                             : c.degrees == 90  ? h.right
                             : c.degrees == 180 ? h.bottom
                                                : h.left;
        const double dark = c.degrees == 0     ? h.bottom
                            : c.degrees == 90  ? h.left
                            : c.degrees == 180 ? h.top
                                               : h.right;
        EXPECT_GT(white, 180);
        EXPECT_LT(dark, 60);
        EXPECT_EQ(PlayBack(copy), "");
    }
}

// A dark clip with one bright frame and a tone that starts with it. The copy's picture shows
// within half of one of its frames of its sound, as the source's does, and its video starts
// where the source's does against the sound.
TEST_F(MovieWorkerTest, AFlashKeepsItsMomentAgainstItsBeep) {
    SelectMovieCompressors();
    const struct {
        const char* name;
        int rate;
        QStringList codecs;
    } cases[] = {
        {"flash60.mp4", 60, {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}},
        {"flash60.mkv", 60, {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}},
        {"flash50.mov", 50, {"-c:v", "mjpeg", "-c:a", "pcm_s16le"}},
        {"flash30.mkv", 30, {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}},
    };
    constexpr double kHalfCopyFrame = 0.5 / 30;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = Path(c.name);
        // The flash: frame rate / 2, half a second in, where a copy at 30 has a frame too.
        ASSERT_TRUE(MakeFlashClip(source, c.rate, 1.0, c.rate / 2, 0.5, c.codecs));
        const std::optional<double> sourceFlash = FlashTime(source, 160, 120);
        const std::optional<double> sourceBeep = BeepTime(source);
        ASSERT_TRUE(sourceFlash && sourceBeep);
        ASSERT_NEAR(*sourceFlash - *sourceBeep, 0.0, kHalfCopyFrame);
        const QString copy = Path(QString(c.name) + ".copy.mp4");
        ASSERT_TRUE(Compress(source, copy));
        const std::optional<double> flash = FlashTime(copy, 160, 120);
        const std::optional<double> beep = BeepTime(copy);
        ASSERT_TRUE(flash.has_value());
        ASSERT_TRUE(beep.has_value());
        EXPECT_NEAR(*flash - *beep, 0.0, kHalfCopyFrame);
        EXPECT_NEAR(*flash - *beep, *sourceFlash - *sourceBeep, 0.002);
        EXPECT_NEAR(StreamStart(copy, "v") - StreamStart(copy, "a"),
                    StreamStart(source, "v") - StreamStart(source, "a"), 0.001);
    }
}

// A copy at 30 frames a second has one frame for each thirtieth of the source's length, no
// frame past its end.
TEST_F(MovieWorkerTest, AFasterClipGivesOneFrameForEachThirtiethOfItsLength) {
    SelectMovieCompressors();
    const struct {
        int rate;
        double seconds;
        int frames;
    } cases[] = {{60, 1.0, 30}, {50, 1.0, 30}, {120, 0.5, 15}, {48, 1.0, 30}, {24, 1.0, 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        const QString source = MakeMovie(Path(QString("rate%1.mp4").arg(c.rate)),
                                         {"-c:v", "libx264", "-preset", "ultrafast", "-an"},
                                         "160x120", c.rate, c.seconds);
        ASSERT_EQ(FrameCount(source), int(std::lround(c.rate * c.seconds)));
        const QString copy = Path(QString("rate%1.copy.mp4").arg(c.rate));
        ASSERT_TRUE(Compress(source, copy));
        EXPECT_EQ(FrameCount(copy), c.frames);
        QByteArray duration;
        testing_support::RunProgram("ffprobe",
                                    {"-v", "error", "-select_streams", "v", "-show_entries",
                                     "stream=duration", "-of", "csv=p=0", copy},
                                    &duration);
        EXPECT_NEAR(duration.trimmed().toDouble(), c.seconds, 0.001);
    }
}
