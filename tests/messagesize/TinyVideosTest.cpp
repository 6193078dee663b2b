// Videos of a few pixels (1x1 to 8x8) in every coding an AVI of a camera or a program holds,
// through the options dialog with Compress ticked: the size trials run on each, the message
// settles and goes with every video. Under the address sanitizer this also shows that no trial
// or copy writes past a frame this small.
#include "tests/mail/MailRecorder.h"
#include "tests/mail/ScopedMailLimit.h"
#include "tests/messagesize/DialogSend.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

struct Coding {
    const char* name;
    QStringList even; // ffmpeg's options for frames of even width and height
    QStringList odd;  // and for the others
};

const Coding kCodings[] = {
    {"mjpeg", {"-c:v", "mjpeg", "-pix_fmt", "yuvj420p"}, {"-c:v", "mjpeg", "-pix_fmt", "yuvj420p"}},
    {"h264",
     {"-c:v", "libx264", "-pix_fmt", "yuv420p"},
     {"-c:v", "libx264", "-pix_fmt", "yuv444p"}}, // 4:2:0 takes no odd side
    {"mpeg4", {"-c:v", "mpeg4"}, {"-c:v", "mpeg4"}},
    {"yuv420p",
     {"-c:v", "rawvideo", "-pix_fmt", "yuv420p"},
     {"-c:v", "rawvideo", "-pix_fmt", "yuv420p"}},
    {"bgr24", {"-c:v", "rawvideo", "-pix_fmt", "bgr24"}, {"-c:v", "rawvideo", "-pix_fmt", "bgr24"}},
};

const std::pair<int, int> kSizes[] = {{1, 1}, {1, 2}, {2, 1}, {2, 2}, {3, 3}, {2, 4},
                                      {4, 2}, {4, 4}, {8, 2}, {2, 8}, {8, 8}};

TEST(TinyVideosTest, EveryTinyAviIsTriedAndMailedWithCompressTicked) {
    mail_testing::MailRecorder recorder;
    const mail_testing::ScopedMailLimit noLimit("0");
    for (const Coding& coding : kCodings) {
        SCOPED_TRACE(coding.name);
        QStringList videos;
        for (const auto& [width, height] : kSizes) {
            const QString path = QStringLiteral("%1/%2-%3x%4.avi")
                                     .arg(recorder.WorkDir(), coding.name)
                                     .arg(width)
                                     .arg(height);
            // Two seconds, so that the trials sample stretches rather than the start.
            QStringList args = {
                "-v",
                "error",
                "-y",
                "-f",
                "lavfi",
                "-i",
                QStringLiteral("testsrc2=s=32x32:r=15,scale=%1:%2").arg(width).arg(height),
                "-t",
                "2"};
            args += width % 2 == 0 && height % 2 == 0 ? coding.even : coding.odd;
            args += path;
            ASSERT_EQ(testing_support::RunProgram("ffmpeg", args), 0) << path.toStdString();
            videos.append(path);
        }
        const auto send =
            message_size_testing::SendThroughDialog(recorder, {}, videos, {}, {-1, true}, 60000);
        EXPECT_GT(send.predicted, 0) << "the size never settled";
        ASSERT_TRUE(send.sent) << "no message";
        EXPECT_EQ(send.sent->attachments.size(), videos.size());
        for (const int64_t bytes : send.sent->sizes)
            EXPECT_GT(bytes, 0);
    }
}

} // namespace
