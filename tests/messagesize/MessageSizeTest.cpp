// The size of the whole message in the options dialog: predicted off the user-interface thread
// for every choice, within 15 % of the encoded message that the mail program really gets, and
// saying when it is over the user's limit.
#include "mail/MessageSize.h"
#include "common/FormatFileSize.h"
#include "options/AttachOptionsDlg.h"
#include "platform/ui/ResourceContext.h"
#include "tests/mail/MailRecorder.h"
#include "tests/mail/ScopedMailLimit.h"
#include "tests/messagesize/DialogSend.h"
#include "tests/pixkit/TestPictures.h"
#include "tests/support/TestSupport.h"
#include "video/PredictCompressedVideo.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <gtest/gtest.h>

using mail_testing::MailRecorder;
using mail_testing::ScopedMailLimit;
using testing_support::ClickControl;
using testing_support::ModalWatcher;

namespace {

// Clips of 160x120 for two seconds, one busy and one still, with sound.
QString MakeClip(const QString& path, const QString& source) {
    // The source is a bare filter name such as testsrc2, because its size and rate are joined on
    // here with "=". Both inputs run without end, so -t, standing after them, is what ends the
    // clip at two seconds.
    const int code = testing_support::RunProgram("ffmpeg", {"-v",
                                                            "error",
                                                            "-y",
                                                            "-f",
                                                            "lavfi",
                                                            "-i",
                                                            source + "=s=160x120:r=15",
                                                            "-f",
                                                            "lavfi",
                                                            "-i",
                                                            "sine=frequency=440:sample_rate=22050",
                                                            "-t",
                                                            "2",
                                                            "-c:v",
                                                            "mjpeg",
                                                            "-q:v",
                                                            "4",
                                                            "-c:a",
                                                            "pcm_s16le",
                                                            path});
    // A fatal assertion can't be used in a function that returns a value, so a failed run is
    // recorded here and the path still goes back to the caller.
    EXPECT_EQ(code, 0) << path.toStdString();
    return path;
}

// The files sorted into the three lists that the dialog's constructor takes separately.
struct Attachments {
    QStringList photos, videos, others;
};

Attachments MakeAttachments(const QString& dir) {
    using namespace pixkit_testing;
    Attachments a;
    a.photos.append(dir + "/busy.jpg");
    WriteNoise(a.photos.back(), 2400, 1800); // larger than every box: its copies are smaller
    a.photos.append(dir + "/plain.png");
    WritePicture(a.photos.back(), 1700, 1300, {40, 90, 200});
    a.photos.append(dir + "/scan.tif");
    WriteNoise(a.photos.back(), 1280, 960);
    a.videos.append(MakeClip(dir + "/busy.avi", "testsrc2"));
    a.videos.append(MakeClip(dir + "/still.avi", "smptebars"));
    a.others.append(dir + "/notes.txt");
    testing_support::WriteFile(a.others.back(), QByteArray(30000, 'n'));
    return a;
}

// Gives null when the window has no such control or it is of another class. ChoosePreset uses the
// result unchecked, so call it only on the options dialog's window.
QComboBox* Presets(QWidget* window) {
    return qobject_cast<QComboBox*>(platform::FindControl(window, IDC_PRESETS));
}

// A missing label reads as an empty text, so comparing it with an expected text fails instead of
// crashing.
QString LabelText(QWidget* window, int id) {
    auto* label = qobject_cast<QLabel*>(platform::FindControl(window, id));
    return label ? label->text() : QString();
}

// Qt emits activated only when a user picks an entry, not when code sets the index. The signal is
// therefore sent by hand after the index is in place, which makes the dialog respond as it would
// to a real choice.
void ChoosePreset(QWidget* window, int preset) {
    Presets(window)->setCurrentIndex(preset);
    emit Presets(window)->activated(preset);
}

// Wraps the out-parameter of FormatFileSize so that expected texts can be written in one
// expression.
QString SizeText(int64_t bytes) {
    QString text;
    FormatFileSize(bytes, text);
    return text;
}

// A movie of seconds at width x height, coded at a high rate so that its copy is smaller; with
// or without sound.
QString MakeMovie(const QString& path, int width, int height, double seconds, bool withSound) {
    // The order of the arguments matters to ffmpeg: each "-f lavfi" belongs to the "-i" after it,
    // and what follows the last input applies to the output.
    QStringList args = {"-v",
                        "error",
                        "-y",
                        "-f",
                        "lavfi",
                        "-i",
                        QString("testsrc2=s=%1x%2:r=25").arg(width).arg(height)};
    // The sound is a second input, so it has to be added before the output options below.
    if (withSound)
        args += {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100"};
    // Both generated sources are endless; this ends the movie. 1.5 is passed on as "1.5".
    args += {"-t", QString::number(seconds)};
    // The suffix picks the codecs: .mov gets Motion JPEG with uncompressed sound, other names
    // MPEG-4 with AAC. Without a sound input the audio options have no stream to act on.
    if (path.endsWith(".mov"))
        args += {"-c:v", "mjpeg", "-q:v", "3", "-c:a", "pcm_s16le"};
    else
        args += {"-c:v", "mpeg4", "-q:v", "2", "-c:a", "aac", "-b:a", "192k"};
    args += path;
    EXPECT_EQ(testing_support::RunProgram("ffmpeg", args), 0) << path.toStdString();
    return path;
}

} // namespace

TEST(MessageSizeTest, ThePredictionIsWithin15PercentOfTheRealMessageForEveryChoice) {
    MailRecorder recorder;
    const ScopedMailLimit noLimit("0"); // no question box between the dialog and the mail
    const Attachments a = MakeAttachments(recorder.WorkDir());
    // -1: photos as they are.
    for (int preset = -1; preset < 5; ++preset) {
        for (const bool compress : {false, true}) {
            const std::string what =
                "preset " + std::to_string(preset) + (compress ? ", compressed" : "");
            const message_size_testing::DialogSend send = message_size_testing::SendThroughDialog(
                recorder, a.photos, a.videos, a.others, {preset, compress});
            EXPECT_TRUE(send.boxes.isEmpty())
                << what << ": " << send.boxes.join('\n').toStdString();
            ASSERT_GE(send.predicted, 0) << what << ": the size never settled";
            ASSERT_TRUE(send.sent) << what;
            ASSERT_EQ(send.sent->attachments.size(), 6) << what;
            const int64_t real = EncodedMessageSize(send.sent->sizes);
            const double ratio = static_cast<double>(send.predicted) / static_cast<double>(real);
            EXPECT_NEAR(ratio, 1.0, 0.15)
                << what << ": predicted " << send.predicted << ", real " << real;
            EXPECT_EQ(send.shown, message_size_testing::MessageSizeLine(send.predicted)) << what;
        }
    }
}

TEST(MessageSizeTest, TheTextFollowsEveryChoiceAtOnceAndNamesTheLimitWhenOver) {
    MailRecorder recorder;
    const ScopedMailLimit limit("1"); // 1 MB: the photos as they are are over it, shrunk under
    const Attachments a = MakeAttachments(recorder.WorkDir());
    QStringList others = a.others;
    CAttachOptionsDlg dlg(a.photos, {}, &others, nullptr);
    QString asTheyAre, shrunkAtOnce, shrunk, largerPreset, backAtOnce;
    int64_t shrunkBytes = 0, largerBytes = 0;
    QStringList copiesWhileOpen, copiesAfterCancel;
    ModalWatcher watcher([&](QWidget* window) {
        if (window != dlg.GetWindow())
            return;
        // Photos as they are need no trial: their size is known at once.
        asTheyAre = LabelText(window, IDC_MESSAGE_SIZE);
        ClickControl(window, IDC_RESIZE_PHOTOS);
        shrunkAtOnce = LabelText(window, IDC_MESSAGE_SIZE);
        EXPECT_TRUE(testing_support::WaitFor(
            [&] { return dlg.m_bMessageSizeKnown && dlg.m_nMessageSize > 0; }, 60000));
        shrunk = LabelText(window, IDC_MESSAGE_SIZE);
        shrunkBytes = dlg.m_nMessageSize;
        ChoosePreset(window, 4);
        EXPECT_TRUE(testing_support::WaitFor([&] { return dlg.m_bMessageSizeKnown; }, 60000));
        largerPreset = LabelText(window, IDC_MESSAGE_SIZE);
        largerBytes = dlg.m_nMessageSize;
        ClickControl(window, IDC_RESIZE_PHOTOS);
        backAtOnce = LabelText(window, IDC_MESSAGE_SIZE);
        // The trials of the chosen preset wrote its copies into the call's folder, one a photo,
        // and those of the preset left are gone.
        copiesWhileOpen = testing_support::FilesUnder(dlg.m_tempFolder.Folder());
        ClickControl(window, platform::IDCANCEL);
        copiesAfterCancel = testing_support::FilesUnder(dlg.m_tempFolder.Folder());
    });
    dlg.DoModal();

    std::vector<int64_t> files;
    for (const QString& path : a.photos + a.others)
        files.push_back(QueryFileSize(path));
    const int64_t whole = EncodedMessageSize(files);
    const QString limitText = SizeText(1024 * 1024);
    const QString over =
        platform::FormatResString(IDS_MESSAGE_OVER_LIMIT, SizeText(whole), limitText);
    EXPECT_EQ(asTheyAre, over);
    EXPECT_TRUE(over.contains("1 MB")) << over.toStdString();
    // A choice whose trials are still at work says so at once, rather than an old size.
    EXPECT_TRUE(shrunkAtOnce == platform::LoadResString(IDS_MESSAGE_SIZE_PENDING) ||
                shrunkAtOnce == shrunk)
        << shrunkAtOnce.toStdString();
    EXPECT_EQ(shrunk, platform::FormatResString(IDS_MESSAGE_SIZE, SizeText(shrunkBytes)));
    EXPECT_LT(shrunkBytes, 1024 * 1024);
    EXPECT_GT(largerBytes, shrunkBytes);
    EXPECT_NE(largerPreset, shrunk);
    EXPECT_EQ(backAtOnce, over);
    EXPECT_EQ(copiesWhileOpen.size(), a.photos.size()) << copiesWhileOpen.join(' ').toStdString();
    // Cancelled: nothing the trials wrote is left, and no photo was touched.
    EXPECT_TRUE(copiesAfterCancel.isEmpty()) << copiesAfterCancel.join(' ').toStdString();
    for (const QString& photo : a.photos)
        EXPECT_TRUE(QFileInfo(photo).isFile()) << photo.toStdString();
}

TEST(MessageSizeTest, AMovieFileIsPredictedAsTheMp4CopyTheSendMakesOfIt) {
    MailRecorder recorder;
    const ScopedMailLimit noLimit("0");
    const QString dir = recorder.WorkDir();
    // Within the box with and without sound, and one fitted into the box. Each some seconds
    // long: the copy's rate is held over two seconds, so a shorter one may spend a second more.
    const QStringList videos = {MakeMovie(dir + "/talk.mp4", 640, 360, 4, true),
                                MakeMovie(dir + "/quiet.mov", 640, 360, 4, false),
                                MakeMovie(dir + "/wide.mp4", 1920, 1080, 4, true)};
    std::vector<int64_t> predicted;
    for (const QString& path : videos)
        predicted.push_back(PredictCompressedVideoBytes(path, QueryFileSize(path), nullptr));

    QStringList others;
    CAttachOptionsDlg dlg({}, videos, &others, nullptr);
    int64_t predictedMessage = -1;
    ModalWatcher watcher([&](QWidget* modal) {
        if (modal != dlg.GetWindow()) {
            if (!testing_support::MessageBoxText(modal).isEmpty())
                testing_support::CloseMessageBox(modal);
            return;
        }
        ClickControl(modal, IDC_COMPRESS_VIDEOS);
        ASSERT_TRUE(testing_support::WaitFor([&] { return dlg.m_bMessageSizeKnown; }, 60000));
        predictedMessage = dlg.m_nMessageSize;
        ClickControl(modal, platform::IDOK);
    });
    dlg.DoModal();
    const QList<mail_testing::RecordedMessage> messages = recorder.Messages();
    ASSERT_EQ(messages.size(), 1);
    const mail_testing::RecordedMessage& sent = messages.back();
    ASSERT_EQ(sent.attachments.size(), videos.size());
    for (qsizetype i = 0; i < videos.size(); ++i) {
        const std::string what = QFileInfo(videos[i]).fileName().toStdString();
        // The send made an MP4 copy, smaller than its source.
        EXPECT_TRUE(sent.attachments[i].endsWith(".mp4")) << sent.attachments[i].toStdString();
        EXPECT_LT(sent.sizes[i], QueryFileSize(videos[i])) << what;
        const double ratio = double(predicted[i]) / double(sent.sizes[i]);
        EXPECT_NEAR(ratio, 1.0, 0.15)
            << what << ": predicted " << predicted[i] << ", real " << sent.sizes[i];
    }
    const double ratio = double(predictedMessage) / double(EncodedMessageSize(sent.sizes));
    EXPECT_NEAR(ratio, 1.0, 0.15) << "predicted " << predictedMessage;
}

// Here prediction and send must both arrive at the exact file size, so the comparisons have no
// tolerance.
TEST(MessageSizeTest, AVideoWhoseCopyWouldBeNoSmallerCountsAtItsOwnSize) {
    MailRecorder recorder;
    const ScopedMailLimit noLimit("0");
    const QString dir = recorder.WorkDir();
    // Coded so lean that neither the Cinepak nor the H.264 copy comes out smaller.
    const auto lean = [&](const QString& name, const QStringList& codec) {
        const QString path = dir + "/" + name;
        // The codec options are added after the input and so apply to the output. There is no
        // sound input, which keeps the files small.
        QStringList args = {"-v", "error", "-y", "-f", "lavfi", "-i", "smptebars=s=320x240:r=10",
                            "-t", "2"};
        args += codec;
        args += path;
        EXPECT_EQ(testing_support::RunProgram("ffmpeg", args), 0) << path.toStdString();
        return path;
    };
    const QStringList videos = {lean("bars.avi", {"-c:v", "mpeg4", "-b:v", "20k"}),
                                lean("bars.mp4", {"-c:v", "libx264", "-b:v", "20k"})};
    QStringList others;
    CAttachOptionsDlg dlg({}, videos, &others, nullptr);
    // OK follows the tick at once, without waiting for a size. The send has to decide by itself to
    // keep the source, and the prediction is asked for separately below.
    ModalWatcher watcher([&](QWidget* modal) {
        if (modal != dlg.GetWindow()) {
            if (!testing_support::MessageBoxText(modal).isEmpty())
                testing_support::CloseMessageBox(modal);
            return;
        }
        ClickControl(modal, IDC_COMPRESS_VIDEOS);
        ClickControl(modal, platform::IDOK);
    });
    dlg.DoModal();
    const QList<mail_testing::RecordedMessage> messages = recorder.Messages();
    ASSERT_EQ(messages.size(), 1);
    // Guards the indexing in the loop below.
    ASSERT_EQ(messages.back().sizes.size(), size_t(videos.size()));
    for (qsizetype i = 0; i < videos.size(); ++i) {
        const int64_t fileBytes = QueryFileSize(videos[i]);
        // The send gave the source way...
        EXPECT_EQ(messages.back().sizes[i], fileBytes) << videos[i].toStdString();
        // ...and the prediction counts it as the send does.
        EXPECT_EQ(PredictCompressedVideoBytes(videos[i], fileBytes, nullptr), fileBytes)
            << videos[i].toStdString();
    }
}
