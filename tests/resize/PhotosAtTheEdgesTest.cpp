// Photos at the edges of what the photo step takes: slivers a pixel high, pictures whose pixels
// are cut short, bitmaps of tens of megapixels. Each reaches the mail, as a copy or as it is.
#include "photo/PhotoCopy.h"
#include "photo/PhotoLibrary.h"
#include "platform/base/PathText.h"
#include "platform/ui/ResourceContext.h"
#include "resources/ResourceIds.h"
#include "tests/mail/MailRecorder.h"
#include "tests/pixkit/TestPictures.h"
#include "tests/resize/ResizeFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using mail_testing::MailRecorder;
using namespace resize_testing;

namespace {

// The dialog as the module builds it from paths, with the preset of that box selected and the
// sizes planned.
struct PlannedDialog {
    // The photos must be on disk before this runs, since the plan starts from the sizes of the
    // pictures themselves. The member others is declared ahead of dlg, so it exists when dlg's
    // constructor gets its address and is destroyed after it.
    PlannedDialog(const QStringList& photos, int presetIndex) : dlg(photos, {}, &others, nullptr) {
        for (int i = 0; i < kMaxPresets; ++i) {
            dlg.m_nPresetWidths[i] = g_nPresetWidths[i];
            dlg.m_nPresetHeights[i] = g_nPresetHeights[i];
        }
        dlg.m_nPresetCount = kMaxPresets;
        dlg.m_nPresetIndex = presetIndex;
        dlg.m_bResizePhotos = 1;
        // Comes last because the targets depend on the presets and the index set above.
        dlg.PlanPhotoSizes();
    }
    QStringList others;
    CAttachOptionsDlg dlg;
};

// Hands the mail on, closing each message box that opens before; answers their texts.
QStringList BoxesOfTheHandOff(CAttachOptionsDlg& dlg) {
    QStringList boxes;
    const testing_support::ModalWatcher watcher([&](QWidget* modal) {
        boxes.append(testing_support::MessageBoxText(modal));
        testing_support::CloseMessageBox(modal);
    });
    dlg.SendAttachments();
    return boxes;
}

// Drops the folders, which differ from call to call, but keeps order and duplicates, so comparing
// with a list also checks the order of the mail.
QStringList FileNames(const QStringList& paths) {
    QStringList names;
    for (const QString& path : paths)
        names.append(platform::FileNameOf(path));
    return names;
}

} // namespace

TEST(PhotosAtTheEdgesTest, SliversOfPicturesAreShrunkToAtLeastOnePixel) {
    MailRecorder recorder;
    const QString w = recorder.WorkDir() + '/';
    PlannedDialog d({MakePicture(w + "wide.png", 4000, 4), MakePicture(w + "tall.png", 3, 5000)},
                    0);
    ASSERT_EQ(d.dlg.m_arrPhotos.size(), 2u);
    // Scaled by 320/4000 the height would be 4 x 0.08 = 0.32 pixels, so the plan raises it to 1.
    EXPECT_EQ(d.dlg.m_arrPhotos[0].nTargetWidth, 320);
    EXPECT_EQ(d.dlg.m_arrPhotos[0].nTargetHeight, 1);
    // Here the height decides: 240/5000 = 0.048, and a width of 3 x 0.048 = 0.144 is raised to 1.
    EXPECT_EQ(d.dlg.m_arrPhotos[1].nTargetWidth, 1);
    EXPECT_EQ(d.dlg.m_arrPhotos[1].nTargetHeight, 240);

    d.dlg.ResizePhotos();
    ASSERT_EQ(d.dlg.m_arrResizedPhotos.size(), 2);
    EXPECT_TRUE(d.dlg.m_tempFolder.Owns(d.dlg.m_arrResizedPhotos[0]));
    EXPECT_EQ(PixelSize(d.dlg.m_arrResizedPhotos[0]), QSize(320, 1));
    EXPECT_EQ(PixelSize(d.dlg.m_arrResizedPhotos[1]), QSize(1, 240));
    d.dlg.SendAttachments();
    EXPECT_EQ(FileNames(recorder.Attachments()), (QStringList{"wide.png", "tall.png"}));
}

TEST(PhotosAtTheEdgesTest, APhotoWhoseCopyCannotBeMadeWholeGoesAsItIs) {
    MailRecorder recorder;
    const QString w = recorder.WorkDir() + '/';
    pixkit_testing::WriteNoise(w + "whole.jpg", 800, 600);
    QFile whole(w + "whole.jpg");
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray cutBytes = whole.read(whole.size() / 2);
    const QString cutJpeg = MakeFile(w + "cut.jpg", cutBytes);
    const QString cutPng = MakeFile(w + "cut.png", pixkit_testing::PngClaiming(800, 600));
    Dialog d;
    d.AddPhoto(w + "whole.jpg", 400, 300);
    d.AddPhoto(cutPng, 400, 300);
    d.AddPhoto(cutJpeg, 400, 300);
    d.AddPhoto(MakePicture(w + "last.png", 800, 600), 400, 300);
    d.dlg.m_bResizePhotos = 1;
    d.dlg.m_nPresetIndex = 1;

    d.dlg.ResizePhotos();
    ASSERT_EQ(d.dlg.m_arrResizedPhotos.size(), 4);
    const QStringList& entries = d.dlg.m_arrResizedPhotos;
    EXPECT_TRUE(d.dlg.m_tempFolder.Owns(entries[0]));
    EXPECT_EQ(entries[1], cutPng);
    EXPECT_EQ(entries[2], cutJpeg);
    EXPECT_TRUE(d.dlg.m_tempFolder.Owns(entries[3]));
    // The reservations of the copies that could not be made are gone.
    EXPECT_EQ(mail_testing::EntriesBelow(d.dlg.m_tempFolder.Folder()),
              (QStringList{"last.png", "whole.jpg"}));

    const QStringList boxes = BoxesOfTheHandOff(d.dlg);
    // Named before the mail program opened, as pictures that are damaged.
    const QString box = QStringList{platform::LoadResString(IDS_FULL_SIZE_INTRO),
                                    platform::FormatResString(IDS_FULL_SIZE_DAMAGED, cutPng),
                                    platform::FormatResString(IDS_FULL_SIZE_DAMAGED, cutJpeg)}
                            .join('\n');
    EXPECT_EQ(boxes, QStringList{box});
    ASSERT_EQ(recorder.Attachments().size(), 4);
    EXPECT_EQ(recorder.SeenBytes(1), pixkit_testing::PngClaiming(800, 600));
    EXPECT_EQ(recorder.SeenBytes(2), cutBytes);
    EXPECT_EQ(recorder.SeenPixelSize(0), QSize(400, 300));
}

TEST(PhotosAtTheEdgesTest, BitmapsOfTensOfMegapixelsAreShrunkWithoutSpillingIntoTheTempFolder) {
    MailRecorder recorder;
    const QString w = recorder.WorkDir() + '/';
    const QString striped = MakeFile(
        w + "striped.bmp", pixkit_testing::Rle8Bitmap(9000, 9000, {200, 30, 30}, {30, 30, 200}));
    const QString plain =
        MakeFile(w + "plain.bmp", pixkit_testing::EmptyRle8Bitmap(12000, 12000, {40, 160, 90}));
    PlannedDialog d({striped, plain}, 3);
    ASSERT_EQ(d.dlg.m_arrPhotos.size(), 2u);
    EXPECT_EQ(d.dlg.m_arrPhotos[1].nWidth, 12000);
    EXPECT_EQ(d.dlg.m_arrPhotos[0].nTargetWidth, 768);

    // Coded in runs, each bitmap is smaller than its uncompressed copy: the copy gives way and
    // the bitmap goes as it is, named.
    d.dlg.ResizePhotos();
    EXPECT_EQ(d.dlg.m_arrResizedPhotos, (QStringList{striped, plain}));
    ASSERT_EQ(d.dlg.m_arrFullSize.size(), 2u);
    EXPECT_EQ(d.dlg.m_arrFullSize[0].nReasonId, IDS_FULL_SIZE_LARGER);
    EXPECT_EQ(d.dlg.m_arrFullSize[1].nReasonId, IDS_FULL_SIZE_LARGER);
    // The copies the step made of them, made again by the same step into the work folder.
    const std::vector<PhotoCopy> copies = d.dlg.DescribePhotoCopies(kPlannedSizes);
    const QString stripedCopy = w + "copies/" + copies[0].strFileName;
    const QString plainCopy = w + "copies/" + copies[1].strFileName;
    QDir().mkpath(w + "copies");
    EXPECT_EQ(MakePhotoCopy(striped, copies[0], stripedCopy).outcome, PhotoCopyOutcome::Made);
    EXPECT_EQ(MakePhotoCopy(plain, copies[1], plainCopy).outcome, PhotoCopyOutcome::Made);
    EXPECT_EQ(PixelSize(stripedCopy), QSize(768, 768));
    EXPECT_EQ(PixelSize(plainCopy), QSize(768, 768));
    EXPECT_NEAR(pixkit_testing::MeanOfArea(stripedCopy, 0, 0, 768, 380), 200, 2);
    EXPECT_NEAR(pixkit_testing::MeanOfArea(stripedCopy, 0, 388, 768, 380), 30, 2);
    EXPECT_NEAR(pixkit_testing::ReadPicture(plainCopy).mean.g, 160, 2);
    // Whatever decoded them wrote nothing into the temporary folder but the call's copies.
    const QString privateFolder = QFileInfo(recorder.PrivateRoot()).fileName();
    for (const QString& entry : mail_testing::EntriesBelow(recorder.TempDir()))
        EXPECT_TRUE(entry == privateFolder || entry.startsWith(privateFolder + '/'))
            << entry.toStdString();

    const QStringList boxes = BoxesOfTheHandOff(d.dlg);
    const QString box = QStringList{platform::LoadResString(IDS_FULL_SIZE_INTRO),
                                    platform::FormatResString(IDS_FULL_SIZE_LARGER, striped),
                                    platform::FormatResString(IDS_FULL_SIZE_LARGER, plain)}
                            .join('\n');
    EXPECT_EQ(boxes, QStringList{box});
    EXPECT_EQ(FileNames(recorder.Attachments()), (QStringList{"striped.bmp", "plain.bmp"}));
}
