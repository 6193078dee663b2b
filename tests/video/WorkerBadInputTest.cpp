// The worker on hostile sources: streams that change format midway, a file with no stream it
// can link, target names at the file system's limit, and files whose headers ask for absurd
// work. Every such file ends with a report, and none takes the host down.
#include "tests/video/WorkerFixture.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <chrono>

using avi_fixtures::FindChunk;
using avi_fixtures::PatchFile;
using avi_fixtures::ProbeFile;

namespace {

int Ffmpeg(QStringList args) {
    args.prepend("-y");
    args.prepend("error");
    args.prepend("-loglevel");
    args.prepend("-hide_banner");
    return testing_support::RunProgram("ffmpeg", args);
}

// Raw elementary streams written one after another: a decoder sees the format change at the
// seam while the AVI header still names the first part's format.
bool Concatenate(const QStringList& parts, const QString& target) {
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    for (const QString& part : parts) {
        QFile in(part);
        if (!in.open(QIODevice::ReadOnly) || out.write(in.readAll()) < 0)
            return false;
    }
    return true;
}

// MPEG audio parts of the given channels and rates, 22050 Hz sine, joined in one AVI stream.
bool MakeChangingAudio(const QString& dir, const QString& target,
                       const QList<std::pair<int, int>>& channelsAndRates, double partSeconds) {
    QStringList parts;
    for (const auto& [channels, rate] : channelsAndRates) {
        const QString part = QStringLiteral("%1/part%2.mp2").arg(dir).arg(parts.size());
        if (Ffmpeg({"-f", "lavfi", "-i",
                    QStringLiteral("sine=frequency=440:sample_rate=%1").arg(rate), "-t",
                    QString::number(partSeconds), "-ac", QString::number(channels), "-c:a", "mp2",
                    "-f", "mp2", part}) != 0)
            return false;
        parts << part;
    }
    const QString joined = dir + "/joined.mp2";
    return Concatenate(parts, joined) &&
           Ffmpeg({"-f", "mp3", "-i", joined, "-c:a", "copy", target}) == 0;
}

// MJPEG parts of the given sizes and pixel formats, 10 frames a second, joined in one stream;
// each part is half a second of the test pattern, or (named "gray") of one grey.
bool MakeChangingVideo(const QString& dir, const QString& target,
                       const QList<std::pair<QString, QString>>& sizesAndFormats) {
    QStringList parts;
    for (auto [size, format] : sizesAndFormats) {
        const QString part = QStringLiteral("%1/part%2.mjpeg").arg(dir).arg(parts.size());
        const QString pattern = size.startsWith("gray:") ? "color=c=gray:" : "testsrc2=";
        size.remove("gray:");
        if (Ffmpeg({"-f", "lavfi", "-i", QStringLiteral("%1size=%2:rate=10").arg(pattern, size),
                    "-t", "0.5", "-c:v", "mjpeg", "-q:v", "31", "-pix_fmt", format, "-f", "mjpeg",
                    part}) != 0)
            return false;
        parts << part;
    }
    const QString joined = dir + "/joined.mjpeg";
    return Concatenate(parts, joined) &&
           Ffmpeg({"-f", "mjpeg", "-framerate", "10", "-i", joined, "-c:v", "copy", target}) == 0;
}

// The seconds of sound the ffmpeg command line decodes from a file's first audio stream.
double DecodedAudioSeconds(const QString& path) {
    QByteArray samples;
    if (testing_support::RunProgram("ffmpeg",
                                    {"-hide_banner", "-loglevel", "error", "-i", path, "-map",
                                     "0:a:0", "-ac", "1", "-ar", "8000", "-f", "s16le", "-"},
                                    &samples) != 0)
        return 0;
    return samples.size() / 2 / 8000.0;
}

// The frames ffprobe decodes from a file's first video stream.
int DecodedFrames(const QString& path) {
    QByteArray count;
    if (testing_support::RunProgram("ffprobe",
                                    {"-v", "error", "-count_frames", "-select_streams", "v:0",
                                     "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0",
                                     path},
                                    &count) != 0)
        return 0;
    return count.trimmed().toInt();
}

TEST_F(WorkerTest, StreamThatChangesFormatMidwayIsConvertedToTheFormatItStartedWith) {
    struct Case {
        const char* name;
        std::function<bool(const QString& dir, const QString& path)> make;
        const char* kind;
    };
    const Case cases[] = {
        {"stereo-then-mono",
         [](const QString& d, const QString& p) {
             return MakeChangingAudio(d, p, {{2, 22050}, {1, 22050}}, 0.16);
         },
         "audio"},
        {"mono-then-stereo",
         [](const QString& d, const QString& p) {
             return MakeChangingAudio(d, p, {{1, 22050}, {2, 22050}}, 0.16);
         },
         "audio"},
        {"rate-change",
         [](const QString& d, const QString& p) {
             return MakeChangingAudio(d, p, {{2, 22050}, {2, 32000}, {1, 16000}}, 0.2);
         },
         "audio"},
        {"size-and-pixel-format-change",
         [](const QString& d, const QString& p) {
             return MakeChangingVideo(
                 d, p, {{"160x120", "yuvj420p"}, {"96x64", "yuvj422p"}, {"320x240", "yuvj444p"}});
         },
         "video"},
    };
    SelectCompressors();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = Path(c.name);
        ASSERT_TRUE(QDir().mkpath(dir));
        const QString source = dir + "/source.avi";
        ASSERT_TRUE(c.make(dir, source));
        const QString target = dir + "/out.avi";
        m_pWorker->SetSourceFile(source);
        m_pWorker->SetTargetFile(target);
        const int completed = m_parent.nComplete;
        ASSERT_EQ(m_pWorker->StartCompression(), 1);
        ASSERT_TRUE(WaitForEnd());
        EXPECT_EQ(m_parent.nComplete, completed + 1);
        const auto in = ProbeFile(source).Streams(c.kind).value(0);
        const auto out = ProbeFile(target).Streams(c.kind).value(0);
        ASSERT_FALSE(out.isEmpty());
        if (QString(c.kind) == "video") {
            EXPECT_EQ(out.value("width"), in.value("width"));
            EXPECT_EQ(out.value("height"), in.value("height"));
        } else {
            EXPECT_EQ(out.value("codec_name").toString(), "gsm_ms");
        }
        // All of the source is in the copy: every frame, every second of sound.
        if (QString(c.kind) == "video")
            EXPECT_EQ(DecodedFrames(target), DecodedFrames(source));
        else
            EXPECT_NEAR(DecodedAudioSeconds(target), DecodedAudioSeconds(source), 0.1);
        EXPECT_GT(DecodedAudioSeconds(target) + DecodedFrames(target), 0);
    }
}

TEST_F(WorkerTest, FileWithoutAVideoOrAudioStreamIsRefusedAtTheStart) {
    // An audio-only clip whose one stream is declared as text.
    const QString source = Clip("text-only.avi", {.videoStreams = 0, .bAudio = true});
    const qint64 header = FindChunk(source, "strh");
    ASSERT_GT(header, 0);
    ASSERT_TRUE(PatchFile(source, header + 8, "txts"));
    SelectCompressors();
    m_pWorker->SetSourceFile(source);
    m_pWorker->SetTargetFile(Path("out.avi"));
    EXPECT_EQ(m_pWorker->StartCompression(), 0);
    EXPECT_FALSE(m_pInspect->IsRunning());
    EXPECT_EQ(m_pInspect->ConnectedPins(), 0);
    EXPECT_FALSE(QFile::exists(Path("out.avi")));
    EXPECT_TRUE(PartialFiles().isEmpty());
}

TEST_F(WorkerTest, FramesLargerThanAMailVideoNeedsAreNotDecoded) {
    // The header says 160x120; the second half of the frames are 2048x2048 (4 megapixels).
    SelectCompressors();
    const QString source = Path("growing.avi");
    ASSERT_TRUE(MakeChangingVideo(m_dir.path(), source,
                                  {{"160x120", "yuvj420p"}, {"gray:2048x2048", "yuvj420p"}}));
    ASSERT_EQ(DecodedFrames(source), 10);
    const QString target = Path("out.avi");
    m_pWorker->SetSourceFile(source);
    m_pWorker->SetTargetFile(target);
    ASSERT_EQ(m_pWorker->StartCompression(), 1);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(m_parent.nComplete, 1);
    // Only the frames of a size a mail video needs are in the copy.
    EXPECT_EQ(DecodedFrames(target), 5);
}

TEST_F(WorkerTest, TargetNameOfTheFileSystemsFullLengthIsWritten) {
    const QString cjk = QString(83, QChar(0x4E00)) + ".avi"; // 253 bytes in UTF-8
    const QString ascii = QString(251, 'a') + ".avi";        // 255 bytes
    const QString source = Clip("clip.avi", {.seconds = 0.5});
    SelectCompressors();
    for (const QString& name : {cjk, ascii}) {
        SCOPED_TRACE(name.size());
        ASSERT_LE(QFile::encodeName(name).size(), 255);
        const QString target = Path(name);
        m_pWorker->SetSourceFile(source);
        m_pWorker->SetTargetFile(target);
        const int completed = m_parent.nComplete;
        ASSERT_EQ(m_pWorker->StartCompression(), 1);
        ASSERT_TRUE(WaitForEnd());
        EXPECT_EQ(m_parent.nComplete, completed + 1);
        EXPECT_EQ(ProbeFile(target).Streams("video").size(), 1);
        EXPECT_TRUE(PartialFiles().isEmpty());
    }
}

TEST_F(WorkerTest, HeaderThatAsksForAbsurdWorkIsRefusedAtTheStart) {
    const QList<avi_fixtures::CraftedClip> clips = avi_fixtures::MakeCraftedClips(m_dir.path());
    ASSERT_FALSE(clips.isEmpty());
    SelectCompressors();
    for (const avi_fixtures::CraftedClip& clip : clips) {
        SCOPED_TRACE(clip.what);
        m_pWorker->SetSourceFile(clip.path);
        m_pWorker->SetTargetFile(Path("out.avi"));
        if (m_pWorker->StartCompression() == 1) {
            ADD_FAILURE() << "the file was taken";
            m_pWorker->StopCompression();
        }
        EXPECT_FALSE(m_pInspect->IsRunning());
        EXPECT_EQ(m_pInspect->ConnectedPins(), 0);
        EXPECT_FALSE(QFile::exists(Path("out.avi")));
    }
    // The same clip without the edits is taken.
    m_pWorker->SetSourceFile(Clip("plain.avi"));
    m_pWorker->SetTargetFile(Path("plain-out.avi"));
    ASSERT_EQ(m_pWorker->StartCompression(), 1);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(m_parent.nComplete, 1);
}

} // namespace
