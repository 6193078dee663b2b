// The settled message size against the message that really goes, for every kind of video the
// module takes, each alone, with Compress on and off: AVI clips of every picture format it
// meets (Cinepak copies), and today's movie files (H.264 MP4 copies).
#include "mail/MessageSize.h"
#include "tests/mail/MailRecorder.h"
#include "tests/mail/ScopedMailLimit.h"
#include "tests/media/AviFixtures.h"
#include "tests/messagesize/DialogSend.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <gtest/gtest.h>

using message_size_testing::Choice;
using message_size_testing::SendThroughDialog;

namespace {

struct VideoKind {
    const char* name;        // the file's name: its extension names the container
    QStringList encoding;    // ffmpeg's options for the picture and the sound
    bool bIndexLost = false; // an AVI whose index is gone, as a recording cut off leaves it
};

// Four seconds of moving pictures with a camera's grain, and a room's noise: long enough that the
// trials sample stretches over the clip rather than its start.
QString MakeVideo(const QString& dir, const VideoKind& kind) {
    const QString path = dir + "/" + kind.name;
    QStringList args = {"-v",
                        "error",
                        "-y",
                        "-f",
                        "lavfi",
                        "-i",
                        "testsrc2=s=320x240:r=15,noise=alls=12:allf=t",
                        "-f",
                        "lavfi",
                        "-i",
                        "anoisesrc=colour=pink:sample_rate=44100:amplitude=0.2",
                        "-t",
                        "4"};
    args += kind.encoding;
    args += path;
    EXPECT_EQ(testing_support::RunProgram("ffmpeg", args), 0) << kind.name;
    if (kind.bIndexLost) {
        // The index is the file's last chunk: its name becomes that of a chunk to skip.
        QFile file(path);
        const qint64 index =
            file.open(QIODevice::ReadOnly) ? file.readAll().lastIndexOf("idx1") : -1;
        file.close();
        EXPECT_GT(index, 0) << kind.name;
        EXPECT_TRUE(avi_fixtures::PatchFile(path, index, "JUNK")) << kind.name;
    }
    return path;
}

const QStringList kPcm = {"-c:a", "pcm_s16le"};

QStringList Avi(QStringList video) {
    return video + kPcm;
}

const VideoKind kKinds[] = {
    {"mjpeg-420.avi", Avi({"-c:v", "mjpeg", "-q:v", "3", "-pix_fmt", "yuvj420p"})},
    {"mjpeg-422.avi", Avi({"-c:v", "mjpeg", "-q:v", "3", "-pix_fmt", "yuvj422p"})},
    {"mjpeg-444.avi", Avi({"-c:v", "mjpeg", "-q:v", "3", "-pix_fmt", "yuvj444p"})},
    {"rgb24.avi", Avi({"-c:v", "rawvideo", "-pix_fmt", "bgr24"})},
    {"rgb15.avi", Avi({"-c:v", "rawvideo", "-pix_fmt", "rgb555le"})},
    {"palette.avi", Avi({"-c:v", "rawvideo", "-pix_fmt", "pal8"})},
    {"mpeg4.avi", Avi({"-c:v", "mpeg4", "-q:v", "2"})},
    {"no-index.avi", Avi({"-c:v", "mjpeg", "-q:v", "3"}), true},
    {"divx.avi", Avi({"-c:v", "mpeg4", "-q:v", "2", "-vtag", "DX50"})},
    {"clip.mp4", {"-c:v", "mpeg4", "-q:v", "2", "-c:a", "aac", "-b:a", "192k"}},
    {"clip.mov", {"-c:v", "mjpeg", "-q:v", "3", "-c:a", "pcm_s16le"}},
    {"clip.mkv", {"-c:v", "mpeg4", "-q:v", "2", "-c:a", "libvorbis"}},
    {"clip.webm", {"-c:v", "libvpx", "-b:v", "4M", "-c:a", "libopus"}},
    {"clip.3gp", {"-c:v", "mpeg4", "-q:v", "2", "-c:a", "aac"}},
};

TEST(VideoKindsTest, TheSettledSizeIsWithin10PercentOfTheMessageForEveryVideoKind) {
    mail_testing::MailRecorder recorder;
    const mail_testing::ScopedMailLimit noLimit("0"); // no question between dialog and mail
    std::printf("%-14s %-10s %12s %12s %7s\n", "video", "compress", "predicted", "received",
                "ratio");
    for (const VideoKind& kind : kKinds) {
        const QString video = MakeVideo(recorder.WorkDir(), kind);
        for (const bool compress : {false, true}) {
            const std::string what = std::string(kind.name) + (compress ? ", compressed" : "");
            const auto send = SendThroughDialog(recorder, {}, {video}, {}, Choice{-1, compress});
            EXPECT_TRUE(send.boxes.isEmpty())
                << what << ": " << send.boxes.join('\n').toStdString();
            ASSERT_GT(send.predicted, 0) << what << ": the size never settled";
            ASSERT_TRUE(send.sent) << what << ": no message";
            ASSERT_EQ(send.sent->sizes.size(), 1u) << what;
            EXPECT_EQ(send.shown, message_size_testing::MessageSizeLine(send.predicted)) << what;
            const int64_t received = EncodedMessageSize(send.sent->sizes);
            const double ratio = double(send.predicted) / double(received);
            std::printf("%-14s %-10s %12lld %12lld %7.3f\n", kind.name, compress ? "on" : "off",
                        static_cast<long long>(send.predicted), static_cast<long long>(received),
                        ratio);
            EXPECT_NEAR(ratio, 1.0, 0.10)
                << what << ": predicted " << send.predicted << ", received " << received;
        }
    }
}

} // namespace
