// Photos as phones store them, with an EXIF orientation of every kind, shrunk to every preset:
// each copy fits the box, stands upright and goes as chosen.
#include "photo/FitIntoBox.h"
#include "photo/PhotoLibrary.h"
#include "tests/mail/MailRecorder.h"
#include "tests/resize/ResizeFixture.h"

#include <QFile>
#include <QSize>
#include <gtest/gtest.h>
#include <vips/vips8>

using mail_testing::MailRecorder;

namespace {

enum class Corner { TopLeft, TopRight, BottomLeft, BottomRight };

// Where the stored top-left corner shows once the picture is turned as its orientation says.
Corner ShownCornerOfStoredTopLeft(int orientation) {
    switch (orientation) {
    case 2: // mirrored left to right
    case 6: // a quarter turn clockwise
        return Corner::TopRight;
    case 3: // half a turn
    case 7: // mirrored across the other diagonal
        return Corner::BottomRight;
    case 4: // mirrored top to bottom
    case 8: // a quarter turn anticlockwise
        return Corner::BottomLeft;
    default: // 1 as it stands, 5 mirrored across the main diagonal
        return Corner::TopLeft;
    }
}

// A JPEG of stored size width x height, black but for its white stored top-left quarter, with
// the given orientation in its EXIF.
QString WriteTurnedJpeg(const QString& path, int width, int height, int orientation) {
    using vips::VImage;
    const VImage black = VImage::black(width, height, VImage::option()->set("bands", 3));
    const VImage white =
        (VImage::black(width / 2, height / 2, VImage::option()->set("bands", 3)) + 255)
            .cast(VIPS_FORMAT_UCHAR);
    VImage image = black.cast(VIPS_FORMAT_UCHAR)
                       .insert(white, 0, 0)
                       .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    image.set(VIPS_META_ORIENTATION, orientation);
    image.jpegsave(QFile::encodeName(path).constData(), VImage::option()->set("Q", 70));
    return path;
}

// The mean of a quarter of the decoded copy.
double QuarterMean(const vips::VImage& image, Corner corner) {
    const int w = image.width() / 2, h = image.height() / 2;
    const bool right = corner == Corner::TopRight || corner == Corner::BottomRight;
    const bool bottom = corner == Corner::BottomLeft || corner == Corner::BottomRight;
    // A margin keeps the resampler's blur at the quarter's edges out of the measure.
    return image.extract_area(right ? w + w / 4 : w / 4, bottom ? h + h / 4 : h / 4, w / 2, h / 2)
        .avg();
}

Corner Opposite(Corner corner) {
    switch (corner) {
    case Corner::TopLeft:
        return Corner::BottomRight;
    case Corner::TopRight:
        return Corner::BottomLeft;
    case Corner::BottomLeft:
        return Corner::TopRight;
    case Corner::BottomRight:
        break;
    }
    return Corner::TopLeft;
}

} // namespace

// Stored 3024 x 4032 and 4032 x 3024 (the size of most phone photos), orientations 1 to 8, and
// each of the five presets.
TEST(TurnedPhotosTest, EveryOrientationIsShrunkToFitAndUprightAtEveryPreset) {
    MailRecorder recorder;
    const QString w = recorder.WorkDir() + '/';
    struct Photo {
        QString path;
        int orientation;
        QSize shown;
    };
    std::vector<Photo> photos;
    QStringList paths;
    for (const QSize stored : {QSize(3024, 4032), QSize(4032, 3024)}) {
        for (int orientation = 1; orientation <= 8; ++orientation) {
            const QString path =
                w +
                QString("o%1-%2x%3.jpg").arg(orientation).arg(stored.width()).arg(stored.height());
            WriteTurnedJpeg(path, stored.width(), stored.height(), orientation);
            photos.push_back({path, orientation, orientation >= 5 ? stored.transposed() : stored});
            paths.append(path);
        }
    }

    for (int preset = 0; preset < kMaxPresets; ++preset) {
        const QStringList others;
        CAttachOptionsDlg dlg(paths, {}, &others, nullptr);
        ASSERT_EQ(dlg.m_arrPhotos.size(), photos.size());
        for (int i = 0; i < kMaxPresets; ++i) {
            dlg.m_nPresetWidths[i] = g_nPresetWidths[i];
            dlg.m_nPresetHeights[i] = g_nPresetHeights[i];
        }
        dlg.m_nPresetCount = kMaxPresets;
        dlg.m_nPresetIndex = preset;
        dlg.m_bResizePhotos = 1;
        dlg.PlanPhotoSizes();
        dlg.ResizePhotos();

        ASSERT_EQ(dlg.m_arrResizedPhotos.size(), qsizetype(photos.size()));
        EXPECT_TRUE(dlg.m_arrFullSize.empty()) << "preset " << preset;
        for (std::size_t i = 0; i < photos.size(); ++i) {
            const Photo& photo = photos[i];
            SCOPED_TRACE(photo.path.toStdString() + " at preset " + std::to_string(preset));
            EXPECT_EQ(dlg.m_arrPhotos[i].nWidth, photo.shown.width());
            EXPECT_EQ(dlg.m_arrPhotos[i].nHeight, photo.shown.height());
            const QString copy = dlg.m_arrResizedPhotos[qsizetype(i)];
            ASSERT_TRUE(dlg.m_tempFolder.Owns(copy));
            const PhotoSize fit = FitIntoBox(photo.shown.width(), photo.shown.height(),
                                             g_nPresetWidths[preset], g_nPresetHeights[preset]);
            // Read as stored: an upright copy needs no turn of its own.
            const vips::VImage read = vips::VImage::new_from_file(QFile::encodeName(copy));
            EXPECT_EQ(QSize(read.width(), read.height()), QSize(fit.nWidth, fit.nHeight));
            EXPECT_LE(read.width(), g_nPresetWidths[preset]);
            EXPECT_LE(read.height(), g_nPresetHeights[preset]);
            const int orientation =
                read.get_typeof(VIPS_META_ORIENTATION) ? read.get_int(VIPS_META_ORIENTATION) : 1;
            EXPECT_EQ(orientation, 1);
            const Corner white = ShownCornerOfStoredTopLeft(photo.orientation);
            EXPECT_GT(QuarterMean(read, white), 200);
            EXPECT_LT(QuarterMean(read, Opposite(white)), 50);
            // The white quarter is still a quarter: a copy shrunk to the box as stored rather than
            // as shown would be stretched, then cut or widened to the box.
            EXPECT_NEAR(read.avg(), 255.0 / 4, 3);
        }
    }
}
