// The H.264 copies' shape and timing: fitted into a box that turns with the picture and never
// enlarged, and at fewer frames a second, each picture at its own moment against the sound.
#include "tests/support/TestSupport.h"
#include "tests/video/MovieFixture.h"

#include <QList>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>

namespace {

double Seconds(const QByteArray& probed) {
    const qsizetype at = probed.indexOf('=');
    return probed.mid(at + 1).trimmed().toDouble();
}

// The start of the file's first stream of the kind ("v" or "a"), in seconds.
double StreamStart(const QString& path, const char* kind) {
    QByteArray out;
    testing_support::RunProgram("ffprobe",
                                {"-v", "error", "-select_streams", kind, "-show_entries",
                                 "stream=start_time", "-of", "default=noprint_wrappers=1", path},
                                &out);
    return Seconds(out);
}

// When the one bright picture of an otherwise dark video shows, in seconds; none when no
// picture is bright or more than one is.
std::optional<double> FlashTime(const QString& path, int width, int height) {
    QByteArray times;
    testing_support::RunProgram("ffprobe",
                                {"-v", "error", "-select_streams", "v", "-show_entries",
                                 "frame=pts_time", "-of", "csv=p=0", path},
                                &times);
    QByteArray gray;
    testing_support::RunProgram("ffmpeg",
                                {"-v", "error", "-i", path, "-map", "0:v", "-fps_mode",
                                 "passthrough", "-f", "rawvideo", "-pix_fmt", "gray", "-"},
                                &gray);
    // One time a frame; a frame with side data (the encoder's settings) adds a line of its own.
    QList<QByteArray> pts;
    for (const QByteArray& line : times.split('\n'))
        if (!line.split(',').value(0).trimmed().isEmpty())
            pts.push_back(line.split(',').value(0).trimmed());
    const qsizetype frameBytes = qsizetype(width) * height;
    if (gray.size() != frameBytes * pts.size())
        return std::nullopt;
    std::optional<double> flash;
    for (qsizetype i = 0; i < pts.size(); ++i) {
        double sum = 0;
        for (qsizetype p = 0; p < frameBytes; ++p)
            sum += uint8_t(gray[i * frameBytes + p]);
        if (sum / double(frameBytes) > 128) {
            if (flash)
                return std::nullopt;
            flash = pts[i].toDouble();
        }
    }
    return flash;
}

// When the sound, silent until then, first rises, in seconds.
std::optional<double> BeepTime(const QString& path) {
    constexpr int kRate = 48000;
    QByteArray pcm;
    testing_support::RunProgram("ffmpeg",
                                {"-v", "error", "-i", path, "-map", "0:a", "-f", "s16le", "-ac",
                                 "1", "-ar", QString::number(kRate), "-"},
                                &pcm);
    const auto* samples = reinterpret_cast<const int16_t*>(pcm.constData());
    for (qsizetype i = 0; i < pcm.size() / 2; ++i)
        if (std::abs(samples[i]) > 4000)
            return StreamStart(path, "a") + double(i) / kRate;
    return std::nullopt;
}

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
        QStringList args{"-v",
                         "error",
                         "-y",
                         "-f",
                         "lavfi",
                         "-i",
                         QString("color=c=black:size=160x120:rate=%1:duration=1,"
                                 "drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:"
                                 "enable='eq(n,%2)'")
                             .arg(c.rate)
                             .arg(c.rate / 2),
                         "-f",
                         "lavfi",
                         "-i",
                         "sine=frequency=1000:sample_rate=48000:duration=1,"
                         "volume=volume=0:enable='lt(t,0.5)'"};
        args << c.codecs << source;
        ASSERT_EQ(testing_support::RunProgram("ffmpeg", args), 0);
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
