// Our compressor behind "Cinepak Codec by Radius" in the real transcoding graph: FFmpeg reads
// the copies without a complaint, keeps the true picture size, and the quality setting moves
// the size the way it says.
#include "tests/cinepak/StrictReader.h"
#include "tests/support/TestSupport.h"
#include "tests/video/WorkerFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <sched.h>
#include <vector>

namespace {

using testing_support::RunProgram;

class CinepakWorker : public WorkerTest {
protected:
    // Transcodes source into a copy named after the quality; its size, -1 on failure.
    qint64 Transcode(const QString& source, double quality, const QString& target) {
        EXPECT_EQ(m_pWorker->SelectVideoCompressor("Cinepak Codec by Radius", quality), 1);
        EXPECT_EQ(m_pWorker->SelectAudioCompressor("GSM 6.10"), 1);
        EXPECT_EQ(m_pWorker->SetSourceFile(source), 1);
        EXPECT_EQ(m_pWorker->SetTargetFile(target), 1);
        const int completeBefore = m_parent.nComplete;
        if (m_pWorker->StartCompression() != 1 || !WaitForEnd() ||
            m_parent.nComplete != completeBefore + 1)
            return -1;
        return QFileInfo(target).size();
    }

    // What FFmpeg says while decoding the whole file: nothing, for a sound one.
    QByteArray DecoderComplaints(const QString& path) {
        QByteArray output;
        EXPECT_EQ(RunProgram("ffmpeg", {"-v", "warning", "-nostdin", "-i", path, "-f", "null", "-"},
                             &output),
                  0);
        return output;
    }

    // How many of the copy's frames, as the strict reader's 16-bit decoder showed them, are
    // byte for byte FFmpeg's decode of the file; -1 when the two give different frame counts.
    int FramesShownAsFfmpegShowsThem(const QString& path, const cinepak_clips::CinepakAvi& copy) {
        QByteArray shown;
        EXPECT_EQ(RunProgram("ffmpeg",
                             {"-v", "error", "-nostdin", "-i", path, "-f", "rawvideo", "-pix_fmt",
                              "rgb24", "-"},
                             &shown),
                  0);
        const qsizetype bytes = qsizetype(copy.bitmapWidth) * copy.bitmapHeight * 3;
        if (bytes <= 0 || shown.size() != bytes * qsizetype(copy.pictures.size()))
            return -1;
        int same = 0;
        for (size_t f = 0; f < copy.pictures.size(); ++f) {
            const auto* ffmpeg =
                reinterpret_cast<const uint8_t*>(shown.constData()) + qsizetype(f) * bytes;
            same += std::equal(copy.pictures[f].begin(), copy.pictures[f].end(), ffmpeg) ? 1 : 0;
        }
        return same;
    }

    // Makes an MJPEG clip of any size with the ffmpeg command line.
    QString SizedClip(const QString& name, int width, int height, int frames) {
        const QString path = Path(name);
        const QString size = QString("%1:%2").arg(width).arg(height);
        EXPECT_EQ(RunProgram("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                        "testsrc2=s=320x240:r=10,scale=" + size + ",setsar=1",
                                        "-frames:v", QString::number(frames), "-c:v", "mjpeg",
                                        "-pix_fmt", "yuvj444p", path}),
                  0);
        return path;
    }

    // Luma PSNR of each frame of a copy against its source, as FFmpeg decodes both (its own
    // conversions, which read each source's range as it is stored); empty on failure. An RGB
    // source is read as the RGB24 frames FFmpeg decodes from it: FFmpeg's conversion of 15-bit
    // RGB straight to YUV takes each 5-bit value as v << 3, about four levels darker than its
    // own RGB24 (v << 3 | v >> 2), and that offset would outweigh the coding error.
    std::vector<double> FramePsnr(const QString& copy, const QString& source, bool bRgb) {
        const QString stats = copy + ".psnr";
        const QString sourceFilter =
            bRgb ? "[1:v]format=rgb24,format=yuv444p[b];" : "[1:v]format=yuv444p[b];";
        if (RunProgram("ffmpeg",
                       {"-v", "error", "-nostdin", "-i", copy, "-i", source, "-lavfi",
                        "[0:v]format=yuv444p[a];" + sourceFilter + "[a][b]psnr=stats_file=" + stats,
                        "-f", "null", "-"}) != 0)
            return {};
        QFile file(stats);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        std::vector<double> psnr;
        for (const QByteArray& line : file.readAll().split('\n')) {
            for (const QByteArray& field : line.split(' '))
                if (field.startsWith("psnr_y:"))
                    psnr.push_back(field.mid(7).toDouble());
        }
        return psnr;
    }

    // The mean luma of each frame's dark part (the left 56 columns) and bright part (the rest),
    // as FFmpeg decodes the file into grey levels of the full range.
    struct Levels {
        double dark = 0;
        double bright = 0;
    };
    std::vector<Levels> FrameLevels(const QString& path) {
        QByteArray grey;
        if (RunProgram(
                "ffmpeg",
                {"-v", "error", "-nostdin", "-i", path, "-f", "rawvideo", "-pix_fmt", "gray", "-"},
                &grey) != 0)
            return {};
        constexpr int kWidth = 160, kHeight = 120, kDarkColumns = 56;
        std::vector<Levels> levels;
        for (qsizetype at = 0; at + kWidth * kHeight <= grey.size(); at += kWidth * kHeight) {
            Levels frame;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    const auto v = static_cast<uint8_t>(grey[at + y * kWidth + x]);
                    (x < kDarkColumns ? frame.dark : frame.bright) += v;
                }
            frame.dark /= kDarkColumns * kHeight;
            frame.bright /= (kWidth - kDarkColumns) * kHeight;
            levels.push_back(frame);
        }
        return levels;
    }
};

// A clip with a dark half and a bright half, the picture moving: levels read in the wrong range
// shift both, where a mid-grey picture would hide them.
struct SourceFormat {
    const char* name;
    QStringList encoder; // ffmpeg's arguments for the clip's video
    bool bRgb;           // an RGB source, see FramePsnr
};

// How far below FFmpeg's own encoder any one frame of our copy may fall.
constexpr double kFrameBehindDb = 0.5;

const SourceFormat kSourceFormats[] = {
    {"mjpeg 4:4:4 full range", {"-c:v", "mjpeg", "-pix_fmt", "yuvj444p"}, false},
    {"mjpeg 4:2:2 full range", {"-c:v", "mjpeg", "-pix_fmt", "yuvj422p"}, false},
    {"mjpeg 4:2:0 full range", {"-c:v", "mjpeg", "-pix_fmt", "yuvj420p"}, false},
    {"mjpeg 4:4:4 limited range",
     {"-c:v", "mjpeg", "-pix_fmt", "yuv444p", "-color_range", "tv", "-strict", "-1"},
     false},
    {"mjpeg 4:2:2 limited range",
     {"-c:v", "mjpeg", "-pix_fmt", "yuv422p", "-color_range", "tv", "-strict", "-1"},
     false},
    {"mpeg-4 4:2:0", {"-c:v", "mpeg4", "-vtag", "DX50", "-q:v", "2"}, false},
    {"uncompressed RGB", {"-c:v", "rawvideo", "-pix_fmt", "bgr24"}, true},
    {"uncompressed 15-bit RGB", {"-c:v", "rawvideo", "-pix_fmt", "rgb555le"}, true},
    {"palette", {"-c:v", "rawvideo", "-pix_fmt", "pal8"}, true},
};

TEST_F(CinepakWorker, EverySourceFormatKeepsItsLevelsOnEveryFrameAsFfmpegsEncoderDoes) {
    // Moving shading with film grain and a sharp-edged pattern, a third of it dark, as a camera
    // gives; the pattern's edges and the grain keep each frame unlike the last. The grain's seed
    // is fixed: every run codes the same pictures.
    const QString scene =
        "testsrc2=s=160x120:r=10:d=1.5,gblur=sigma=6,noise=alls=6:allf=t:all_seed=11[g];"
        "testsrc2=s=160x120:r=10:d=1.5,format=gbrp[t];"
        "[g][t]blend=all_mode=average,split[a][b];"
        "[a]lutrgb=r=val*0.3:g=val*0.3:b=val*0.3,crop=56:120:0:0[dark];"
        "[b]crop=104:120:56:0[bright];[dark][bright]hstack";
    int index = 0;
    for (const SourceFormat& format : kSourceFormats) {
        SCOPED_TRACE(format.name);
        const QString source = Path(QString("source%1.avi").arg(index));
        const QString ours = Path(QString("ours%1.avi").arg(index));
        const QString theirs = Path(QString("theirs%1.avi").arg(index));
        ++index;
        ASSERT_EQ(RunProgram("ffmpeg", QStringList{"-v", "error", "-y", "-nostdin",
                                                   "-filter_complex", scene} +
                                           format.encoder + QStringList{source}),
                  0);
        ASSERT_EQ(RunProgram("ffmpeg", {"-v", "error", "-y", "-nostdin", "-i", source, "-c:v",
                                        "cinepak", theirs}),
                  0);
        ASSERT_GT(Transcode(source, -1.0, ours), 0);

        const std::vector<Levels> original = FrameLevels(source);
        const std::vector<Levels> ourLevels = FrameLevels(ours);
        const std::vector<Levels> theirLevels = FrameLevels(theirs);
        ASSERT_EQ(original.size(), 15u);
        ASSERT_EQ(ourLevels.size(), original.size()); // every frame, checked one by one
        ASSERT_EQ(theirLevels.size(), original.size());
        double ourWorst = 0, theirWorst = 0;
        for (size_t frame = 0; frame < original.size(); ++frame) {
            ourWorst = std::max({ourWorst, std::abs(ourLevels[frame].dark - original[frame].dark),
                                 std::abs(ourLevels[frame].bright - original[frame].bright)});
            theirWorst =
                std::max({theirWorst, std::abs(theirLevels[frame].dark - original[frame].dark),
                          std::abs(theirLevels[frame].bright - original[frame].bright)});
        }
        // Levels read in the wrong range move a part's mean by several grey levels.
        EXPECT_LE(ourWorst, theirWorst + 1.0);
        const std::vector<double> ourPsnr = FramePsnr(ours, source, format.bRgb);
        const std::vector<double> theirPsnr = FramePsnr(theirs, source, format.bRgb);
        ASSERT_EQ(ourPsnr.size(), original.size());
        ASSERT_EQ(theirPsnr.size(), original.size());
        double ourMean = 0, theirMean = 0;
        for (size_t f = 0; f < ourPsnr.size(); ++f) {
            ourMean += ourPsnr[f] / ourPsnr.size(), theirMean += theirPsnr[f] / theirPsnr.size();
            // The first inter frames after a keyframe, and busy ones late in a run, are where a
            // copy falls behind: every frame is held to FFmpeg's.
            EXPECT_GE(ourPsnr[f], theirPsnr[f] - kFrameBehindDb) << "frame " << f;
        }
        // As good a copy over the clip as FFmpeg's own encoder gives.
        EXPECT_GE(ourMean, theirMean - 1.5);
    }
}

// MJPEG pictures decoded on several threads give the copy that one thread decoding them in turn
// gives, byte for byte, for every sampling; the process confined to one CPU decodes on one.
TEST_F(CinepakWorker, PicturesDecodedAtOnceGiveTheCopyDecodedInTurnGives) {
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    if (CPU_COUNT(&saved) < 2)
        GTEST_SKIP() << "needs two CPUs";
    for (const char* format : {"yuvj420p", "yuvj422p", "yuvj444p"}) {
        SCOPED_TRACE(format);
        const QString source = Path(QString("motion-%1.avi").arg(format));
        ASSERT_EQ(RunProgram("ffmpeg", {"-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i",
                                        "testsrc2=s=176x144:r=25:d=2,noise=alls=10:allf=t", "-c:v",
                                        "mjpeg", "-q:v", "4", "-pix_fmt", format, source}),
                  0);
        const QString atOnce = Path(QString("at-once-%1.avi").arg(format));
        const QString inTurn = Path(QString("in-turn-%1.avi").arg(format));
        ASSERT_GT(Transcode(source, -1.0, atOnce), 0);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &saved)) {
                CPU_SET(cpu, &one);
                break;
            }
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        const qint64 size = Transcode(source, -1.0, inTurn);
        ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
        ASSERT_GT(size, 0);
        QFile a(atOnce), b(inTurn);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        EXPECT_TRUE(a.readAll() == b.readAll());
    }
}

TEST_F(CinepakWorker, HigherQualityGivesALargerCopyAndFfmpegReadsEveryOne) {
    const QString source = Clip("pan.avi", avi_fixtures::ClipSpec{1, true, 2.0, 10});
    qint64 previous = 0;
    for (double quality : {0.1, 0.5, 0.9}) {
        SCOPED_TRACE(quality);
        const QString target = Path(QString("q%1.avi").arg(quality));
        const qint64 size = Transcode(source, quality, target);
        ASSERT_GT(size, 0);
        EXPECT_GT(size, previous);
        previous = size;
        EXPECT_EQ(avi_fixtures::VideoCodecTag(target), "cvid");
        EXPECT_EQ(DecoderComplaints(target), QByteArray());
    }
}

// Full HD film grain and noise, the busiest pictures a camera gives: at the lowest, the default
// and the highest quality, every strip and chunk of every frame of the copy is within the 16-bit
// sizes the strict reader allows, and FFmpeg reads it without a complaint.
TEST_F(CinepakWorker, BusyFullHdCopiesReadStrictlyAtEveryQuality) {
    const QStringList graphs = {"testsrc2=s=1920x1080:r=10,noise=alls=24:allf=t:all_seed=7",
                                "color=c=gray:s=1920x1080:r=10,noise=alls=100:allf=t+u:all_seed=3"};
    for (const QString& graph : graphs) {
        SCOPED_TRACE(graph.toStdString());
        const QString source = Path("busy.avi");
        ASSERT_EQ(RunProgram("ffmpeg", {"-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i", graph,
                                        "-frames:v", "3", "-c:v", "mjpeg", "-q:v", "2", "-pix_fmt",
                                        "yuvj420p", source}),
                  0);
        for (double quality : {0.0, -1.0, 1.0}) {
            SCOPED_TRACE(quality);
            const QString target = Path(QString("busy%1.avi").arg(quality));
            ASSERT_GT(Transcode(source, quality, target), 0);
            const cinepak_clips::CinepakAvi copy =
                cinepak_clips::ReadCinepakAvi(target.toStdString(), true);
            EXPECT_TRUE(copy.Sound()) << cinepak_clips::Describe(copy.faults);
            EXPECT_EQ(copy.frames.size(), 3u);
            EXPECT_EQ(FramesShownAsFfmpegShowsThem(target, copy), 3);
            EXPECT_LE(copy.LargestStripOrChunk(), cinepak_clips::kMaxSixteenBitSize);
            // Pictures this busy take more than three strips' worth of 64 KiB.
            EXPECT_GT(copy.LargestFrame(), 3 * cinepak_clips::kMaxSixteenBitSize);
            EXPECT_EQ(DecoderComplaints(target), QByteArray());
        }
    }
}

// A still second, then a second of noise, with sound: the main header's maximum data rate is the
// busy second's, video and sound, not the sound's alone nor the file's average.
TEST_F(CinepakWorker, MainHeaderGivesThePeakDataRate) {
    const QString source = Path("still-then-busy.avi");
    ASSERT_EQ(RunProgram("ffmpeg", {"-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i",
                                    "color=c=gray:s=320x240:r=10:d=2,"
                                    "noise=alls=80:allf=t+u:enable='gte(t,1)'",
                                    "-f", "lavfi", "-i", "sine=f=440:r=22050:d=2", "-c:v", "mjpeg",
                                    "-q:v", "2", "-c:a", "pcm_s16le", source}),
              0);
    const QString target = Path("still-then-busy-copy.avi");
    const qint64 fileBytes = Transcode(source, -1.0, target);
    ASSERT_GT(fileBytes, 0);
    const cinepak_clips::CinepakAvi copy = cinepak_clips::ReadCinepakAvi(target.toStdString());
    ASSERT_TRUE(copy.Sound()) << cinepak_clips::Describe(copy.faults);
    ASSERT_GT(copy.scale, 0u);
    ASSERT_EQ(copy.rate / copy.scale, 10u);
    ASSERT_GT(copy.audioBytesPerSec, 0u);
    // The video chunks of the busiest ten frames in a row...
    size_t busiest = 0;
    for (size_t first = 0; first + 10 <= copy.frames.size(); ++first) {
        size_t bytes = 0;
        for (size_t f = first; f < first + 10; ++f)
            bytes += 8 + copy.frames[f].bytes + (copy.frames[f].bytes & 1);
        busiest = std::max(busiest, bytes);
    }
    // ... and, at most, a second of sound (with its chunks' headers) beside them.
    EXPECT_GE(copy.maxBytesPerSec, busiest);
    EXPECT_LE(copy.maxBytesPerSec, busiest + copy.audioBytesPerSec + 8 * 60);
    EXPECT_GT(copy.maxBytesPerSec, busiest + copy.audioBytesPerSec / 2);
    // Far above the average over the two seconds.
    EXPECT_GT(double(copy.maxBytesPerSec), 1.5 * double(fileBytes) / 2);
}

// A decoder that writes 4x4 blocks into a picture of the headers' size only fills it right when
// the size is whole blocks: a copy is cut to whole blocks (a short side repeated up to four),
// never larger than its source otherwise, and the stream's headers and every frame's agree.
// What is cut is shared between the two edges: the copy shows the source's middle.
TEST_F(CinepakWorker, SizesThatAreNotWholeBlocksGiveCopiesOfWholeBlocks) {
    struct Case {
        int width, height; // the source's
        int copyWidth, copyHeight;
        int left, top; // of the source's pixels the copy shows
    };
    for (const Case& c :
         {Case{322, 242, 320, 240, 1, 1}, Case{17, 9, 16, 8, 0, 0}, Case{321, 241, 320, 240, 0, 0},
          Case{323, 247, 320, 244, 1, 1}, Case{1, 1, 4, 4, 0, 0}, Case{4093, 2, 4092, 4, 0, 0},
          Case{18, 30, 16, 28, 1, 1}, Case{160, 120, 160, 120, 0, 0}}) {
        SCOPED_TRACE(QString("%1x%2").arg(c.width).arg(c.height).toStdString());
        const QString source =
            SizedClip(QString("s%1x%2.avi").arg(c.width).arg(c.height), c.width, c.height, 14);
        const QString target = Path(QString("c%1x%2.avi").arg(c.width).arg(c.height));
        ASSERT_GT(Transcode(source, -1.0, target), 0);
        const avi_fixtures::Probe probe = avi_fixtures::ProbeFile(target);
        ASSERT_TRUE(probe.bOk);
        const auto video = probe.Streams("video");
        ASSERT_EQ(video.size(), 1);
        EXPECT_EQ(video[0]["width"].toInt(), c.copyWidth);
        EXPECT_EQ(video[0]["height"].toInt(), c.copyHeight);
        EXPECT_EQ(video[0]["nb_frames"].toString(), "14");
        EXPECT_EQ(DecoderComplaints(target), QByteArray());
        const cinepak_clips::CinepakAvi copy =
            cinepak_clips::ReadCinepakAvi(target.toStdString(), true);
        EXPECT_TRUE(copy.Sound()) << cinepak_clips::Describe(copy.faults);
        EXPECT_EQ(copy.frames.size(), 14u);
        // A decoder drawing blocks into a picture of the headers' size shows what FFmpeg shows.
        EXPECT_EQ(FramesShownAsFfmpegShowsThem(target, copy), 14);
        if (c.width < 16 || c.height < 16 || c.width == c.copyWidth)
            continue;
        // The part shown is the source's middle: against it the copy is far closer than against
        // the part one pixel over.
        const auto part = [&](int left, int top) {
            const QString path = Path(QString("part%1-%2.avi").arg(left).arg(top));
            EXPECT_EQ(RunProgram("ffmpeg", {"-v", "error", "-y", "-nostdin", "-i", source, "-vf",
                                            QString("crop=%1:%2:%3:%4")
                                                .arg(c.copyWidth)
                                                .arg(c.copyHeight)
                                                .arg(left)
                                                .arg(top),
                                            "-c:v", "rawvideo", "-pix_fmt", "bgr24", path}),
                      0);
            const std::vector<double> psnr = FramePsnr(target, path, true);
            double mean = 0;
            for (double p : psnr)
                mean += p / double(psnr.size());
            return psnr.size() == 14 ? mean : 0.0;
        };
        const double middle = part(c.left, c.top);
        const double over = part(c.left == 0 ? 1 : 0, c.top == 0 ? 1 : 0);
        EXPECT_GT(middle, 30.0);
        EXPECT_GT(middle, over + 3.0) << middle << " against " << over;
    }
}

} // namespace
