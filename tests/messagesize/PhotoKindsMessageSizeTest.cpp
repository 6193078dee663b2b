// The message size and the shrunk photos' estimate in the options dialog, against the message
// the mail program gets, for every kind of photo, shrunk and as it is.
#include "common/FileRecords.h"
#include "mail/MessageSize.h"
#include "platform/ui/ResourceContext.h"
#include "resources/ResourceIds.h"
#include "tests/mail/ScopedMailLimit.h"
#include "tests/messagesize/DialogSend.h"
#include "tests/pixkit/TestPictures.h"

#include <QDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <numeric>

using mail_testing::MailRecorder;
using mail_testing::ScopedMailLimit;
using namespace message_size_testing;

namespace {

constexpr const char* kKinds[] = {".jpg", ".png", ".tif", ".bmp", ".heic", ".avif", ".webp"};
// 1024 X 768: the largest box the photos below fill.
constexpr int kPreset = 3;

int64_t Total(const std::vector<int64_t>& sizes) {
    return std::accumulate(sizes.begin(), sizes.end(), int64_t{0});
}

double Ratio(int64_t predicted, int64_t real) {
    return static_cast<double>(predicted) / static_cast<double>(real);
}

} // namespace

TEST(PhotoKindsMessageSizeTest, WhatTheDialogShowsIsWhatGoesForEveryKindShrunkOrNot) {
    MailRecorder recorder;
    const ScopedMailLimit noLimit("0"); // no question box between the dialog and the mail
    std::printf("%-6s %-7s %10s %10s %6s %10s %10s %6s %10s\n", "kind", "resize", "predicted",
                "message", "ratio", "estimate", "photos", "ratio", "0.8 B/px");
    for (const char* kind : kKinds) {
        // A landscape photo that fills the box and a portrait one fitted by its height.
        const QString dir = recorder.WorkDir() + "/" + QString(kind).mid(1);
        QDir().mkpath(dir);
        const QStringList photos = {dir + "/scene" + kind, dir + "/portrait" + kind};
        pixkit_testing::WriteCameraPhoto(photos[0], 1280, 960, 0);
        pixkit_testing::WriteCameraPhoto(photos[1], 720, 960, 1);
        for (const bool resize : {false, true}) {
            const std::string what = std::string(kind) + (resize ? " shrunk" : " as they are");
            const DialogSend send =
                SendThroughDialog(recorder, photos, {}, {}, {resize ? kPreset : -1, false});
            ASSERT_TRUE(send.sent) << what;
            EXPECT_TRUE(send.boxes.isEmpty())
                << what << ": " << send.boxes.join('\n').toStdString();
            const std::vector<int64_t>& sizes = send.sent->sizes;
            ASSERT_EQ(sizes.size(), 2u) << what;
            for (qsizetype i = 0; i < photos.size(); ++i) {
                // Shrunk, each copy is smaller than its photo; as it is, each is the photo.
                if (resize)
                    EXPECT_LT(sizes[i], QueryFileSize(photos[i])) << what;
                else
                    EXPECT_EQ(send.sent->attachments[i], photos[i]) << what;
            }
            const int64_t message = EncodedMessageSize(sizes);
            EXPECT_NEAR(Ratio(send.predicted, message), 1.0, 0.10)
                << what << ": predicted " << send.predicted << ", real " << message;
            EXPECT_EQ(send.shown, MessageSizeLine(send.predicted)) << what;
            if (resize) {
                EXPECT_NEAR(Ratio(send.estimate, Total(sizes)), 1.0, 0.15)
                    << what << ": estimate " << send.estimate << ", photos " << Total(sizes);
                EXPECT_EQ(send.estimateText, EstimateText(send.estimate)) << what;
            }
            std::printf("%-6s %-7s %10lld %10lld %6.3f", kind, resize ? "on" : "off",
                        static_cast<long long>(send.predicted), static_cast<long long>(message),
                        Ratio(send.predicted, message));
            if (resize)
                std::printf(" %10lld %10lld %6.3f %10lld", static_cast<long long>(send.estimate),
                            static_cast<long long>(Total(sizes)),
                            Ratio(send.estimate, Total(sizes)),
                            static_cast<long long>(send.pixelRuleEstimate));
            std::printf("\n");
        }
    }
}

// A flat photo whose shrunk copy would be larger than the photo goes as it is, named in the box
// with the reason the videos give; the dialog counted it at its own size.
TEST(PhotoKindsMessageSizeTest, APhotoWhoseCopyWouldBeLargerGoesAsItIsAndIsCountedSo) {
    MailRecorder recorder;
    const ScopedMailLimit noLimit("0");
    const QString flat = recorder.WorkDir() + "/flat.jpg";
    const QString scene = recorder.WorkDir() + "/scene.jpg";
    pixkit_testing::WritePicture(flat, 1700, 1300, {40, 90, 200});
    pixkit_testing::WriteCameraPhoto(scene, 2000, 1500, 0);
    const DialogSend send = SendThroughDialog(recorder, {flat, scene}, {}, {}, {4, false});
    ASSERT_TRUE(send.sent);
    const QString box = QStringList{platform::LoadResString(IDS_FULL_SIZE_INTRO),
                                    platform::FormatResString(IDS_FULL_SIZE_LARGER, flat)}
                            .join('\n');
    EXPECT_EQ(send.boxes, QStringList{box});
    ASSERT_EQ(send.sent->attachments.size(), 2);
    EXPECT_EQ(send.sent->attachments[0], flat);
    EXPECT_EQ(send.sent->sizes[0], QueryFileSize(flat));
    EXPECT_LT(send.sent->sizes[1], QueryFileSize(scene));
    // The copy that gave way is gone: nothing of it is left in the private folder.
    for (const QString& entry : mail_testing::EntriesBelow(recorder.PrivateRoot()))
        EXPECT_FALSE(entry.endsWith("flat.jpg")) << entry.toStdString();
    EXPECT_NEAR(Ratio(send.predicted, EncodedMessageSize(send.sent->sizes)), 1.0, 0.10);
    EXPECT_NEAR(Ratio(send.estimate, Total(send.sent->sizes)), 1.0, 0.15);
}
