// Our compressor behind "Cinepak Codec by Radius" in the real transcoding graph: FFmpeg reads
// the copies without a complaint, keeps the true picture size, and the quality setting moves
// the size the way it says.
#include "support/TestSupport.h"
#include "video/WorkerFixture.h"

#include <QFileInfo>
#include <QJsonObject>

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
};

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

TEST_F(CinepakWorker, SizesThatAreNotWholeBlocksKeepTheirTrueSize) {
    for (const auto& [width, height] :
         {std::pair{321, 241}, std::pair{1, 1}, std::pair{4093, 2}, std::pair{18, 30}}) {
        SCOPED_TRACE(QString("%1x%2").arg(width).arg(height).toStdString());
        const QString source =
            SizedClip(QString("s%1x%2.avi").arg(width).arg(height), width, height, 14);
        const QString target = Path(QString("c%1x%2.avi").arg(width).arg(height));
        ASSERT_GT(Transcode(source, -1.0, target), 0);
        const avi_fixtures::Probe probe = avi_fixtures::ProbeFile(target);
        ASSERT_TRUE(probe.bOk);
        const auto video = probe.Streams("video");
        ASSERT_EQ(video.size(), 1);
        EXPECT_EQ(video[0]["width"].toInt(), width);
        EXPECT_EQ(video[0]["height"].toInt(), height);
        EXPECT_EQ(video[0]["nb_frames"].toString(), "14");
        EXPECT_EQ(DecoderComplaints(target), QByteArray());
    }
}

} // namespace
