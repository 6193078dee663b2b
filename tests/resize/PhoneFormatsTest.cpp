// Photos in phone and web formats are shrunk into JPEG copies named after them.
#include "options/AttachOptionsDlg.h"
#include "platform/base/PathText.h"
#include "tests/mail/MailRecorder.h"
#include "tests/pixkit/TestPictures.h"
#include "tests/resize/ResizeFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <vips/vips8>

using mail_testing::MailRecorder;

using namespace resize_testing;

namespace {

QByteArray LoaderOf(const QString& path) {
    QByteArray loader;
    testing_support::RunProgram("vipsheader", {"-f", "vips-loader", path}, &loader);
    return loader.trimmed();
}

// A picture of fine detail, as a camera's is, so that a shrunk copy of it is the smaller.
QString MakeDetailedPicture(const QString& path, int width, int height) {
    pixkit_testing::WriteNoise(path, width, height);
    return path;
}

// A picture whose stored left half is white and right half black, both with a camera's grain,
// tagged with an EXIF orientation.
QString MakeTurnedPicture(const QString& path, int width, int height, int orientation) {
    using vips::VImage;
    VImage white = VImage::black(width / 2, height, VImage::option()->set("bands", 3)) + 255;
    VImage grain =
        VImage::gaussnoise(width, height, VImage::option()->set("mean", 0.0)->set("sigma", 20.0));
    VImage image = (white.embed(0, 0, width, height) + grain)
                       .cast(VIPS_FORMAT_UCHAR)
                       .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    image.set(VIPS_META_ORIENTATION, orientation);
    image.write_to_file(QFile::encodeName(path).constData());
    return path;
}

// The mean brightness of a band of the picture: its top fifth or its bottom fifth.
double Brightness(const QString& path, bool top) {
    vips::VImage image = vips::VImage::new_from_file(QFile::encodeName(path).constData());
    const int band = image.height() / 5;
    return image.extract_area(0, top ? 0 : image.height() - band, image.width(), band).avg();
}

} // namespace

TEST(PhoneFormatsTest, EachKindBecomesAJpegCopyOfItsTargetSizeNamedAfterIt) {
    MailRecorder fixture;
    const QString w = fixture.WorkDir() + '/';
    const char* names[] = {"IMG_0001.HEIC", "b.heif", "c.avif", "d.WebP"};
    Dialog d;
    for (const char* name : names)
        d.AddPhoto(MakeDetailedPicture(w + name, 320, 240), 160, 120);
    const QByteArray before = Digest(w + names[0]);

    d.dlg.ResizePhotos();
    ASSERT_EQ(d.dlg.m_arrResizedPhotos.size(), qsizetype(std::size(names)));
    const char* copies[] = {"IMG_0001.jpg", "b.jpg", "c.jpg", "d.jpg"};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        const QString copy = d.dlg.m_arrResizedPhotos[qsizetype(i)];
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(platform::FileNameOf(copy), copies[i]);
        EXPECT_TRUE(d.dlg.m_tempFolder.Owns(copy));
        EXPECT_EQ(LoaderOf(copy), "jpegload");
        EXPECT_EQ(PixelSize(copy), QSize(160, 120));
    }
    EXPECT_EQ(Digest(w + names[0]), before);
}

// A HEIC photo and a JPEG photo of the same stem make two copies, neither in the other's place
// nor of the other's name: the JPEG keeps its own, the HEIC's copy is named after its whole name.
TEST(PhoneFormatsTest, APhoneCopyAndAJpegOfTheSameStemBothGoUnderNamesOfTheirOwn) {
    MailRecorder fixture;
    const QString w = fixture.WorkDir() + '/';
    Dialog d;
    d.AddPhoto(MakeDetailedPicture(w + "p.heic", 320, 240), 160, 120);
    d.AddPhoto(MakeDetailedPicture(w + "p.jpg", 320, 240), 200, 150);
    d.dlg.ResizePhotos();
    ASSERT_EQ(d.dlg.m_arrResizedPhotos.size(), 2);
    const QString a = d.dlg.m_arrResizedPhotos[0], b = d.dlg.m_arrResizedPhotos[1];
    EXPECT_NE(a, b);
    EXPECT_EQ(platform::FileNameOf(a), "p.heic.jpg");
    EXPECT_EQ(platform::FileNameOf(b), "p.jpg");
    EXPECT_EQ(LoaderOf(a), "jpegload");
    EXPECT_EQ(PixelSize(a), QSize(160, 120));
    EXPECT_EQ(PixelSize(b), QSize(200, 150));
}

// Orientation 6 turns the stored picture a quarter clockwise: its white left half shows on top.
TEST(PhoneFormatsTest, AWebpCopyIsTurnedUprightByItsOrientation) {
    MailRecorder fixture;
    Dialog d;
    d.AddPhoto(MakeTurnedPicture(fixture.WorkDir() + "/turned.webp", 320, 240, 6), 120, 160);
    d.dlg.ResizePhotos();
    ASSERT_EQ(d.dlg.m_arrResizedPhotos.size(), 1);
    const QString copy = d.dlg.m_arrResizedPhotos[0];
    EXPECT_EQ(LoaderOf(copy), "jpegload");
    EXPECT_EQ(PixelSize(copy), QSize(120, 160));
    EXPECT_GT(Brightness(copy, true), 200);
    EXPECT_LT(Brightness(copy, false), 50);
}
