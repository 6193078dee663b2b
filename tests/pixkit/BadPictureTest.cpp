// What the imaging library makes of files that are no good picture: each gets its answer at
// Load, none is decoded beyond its header, nothing blocks and nothing crashes.
#include "photo/PhotoLibrary.h"
#include "tests/pixkit/TestPictures.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vips/vips8>

using namespace pixkit_testing;

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A real JPEG of some substance, so that its compressed data is more than its headers.
QByteArray NoisyJpeg(const QString& dir) {
    const QString path = dir + "/noise.jpg";
    vips::VImage::gaussnoise(400, 300)
        .cast(VIPS_FORMAT_UCHAR)
        .jpegsave(QFile::encodeName(path).constData());
    return ReadAll(path);
}

QByteArray TiffWithDirectoryBeyondItsEnd(const QString& dir) {
    const QString path = dir + "/real.tif";
    WritePicture(path, 64, 48);
    QByteArray bytes = ReadAll(path);
    bytes.replace(4, 4, QByteArray("\xF0\xFF\xFF\x0F", 4)); // first directory: far past the end
    return bytes;
}

int LoadAnswer(const QString& path) {
    ZQPhotoBasic photo;
    return photo.Load(LibraryPath(path));
}

} // namespace

TEST(BadPictureTest, FilesThatHoldNoReadablePictureAreRefusedAtLoad) {
    QTemporaryDir dir;
    const QString d = dir.path();
    const QByteArray jpeg = NoisyJpeg(d);
    const qsizetype scan = jpeg.indexOf("\xFF\xDA");
    ASSERT_GT(scan, 0);

    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"empty.jpg", {}},
        {"cut-in-header.jpg", jpeg.left(scan / 2)},
        {"huge.png", PngClaiming(100000, 100000)},
        {"broken-directory.tif", TiffWithDirectoryBeyondItsEnd(d)},
        {"text.bmp", "This is a note, not a bitmap.\n"},
        {"looks-like.bmp", "BM this starts like a bitmap and is not one at all"},
        {"text.jpg", "\xFF\xD8\xFF but then only text"},
        {"png-named.tif", PngClaiming(0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = d + '/' + c.name;
        testing_support::WriteFile(path, c.bytes);
        EXPECT_EQ(LoadAnswer(path), 0);
    }
}

TEST(BadPictureTest, AbsurdDimensionsAreRefusedFromTheHeaderAlone) {
    QTemporaryDir dir;
    // Neither file holds its pixels: what Load answers comes from the header only.
    const QString huge = dir.filePath("huge.png");
    const QString modest = dir.filePath("modest.png");
    testing_support::WriteFile(huge, PngClaiming(100000, 100000));
    testing_support::WriteFile(modest, PngClaiming(100, 80));

    // libvips reads the claim as it stands; the refusal is the library's own limit.
    const vips::VImage header =
        vips::VImage::new_from_file(QFile::encodeName(huge).constData(),
                                    vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
    ASSERT_EQ(header.width(), 100000);
    EXPECT_EQ(LoadAnswer(huge), 0);

    ZQPhotoBasic photo;
    ASSERT_NE(photo.Load(LibraryPath(modest)), 0);
    int width = 0, height = 0;
    photo.GetImageResolution(width, height);
    EXPECT_EQ(width, 100);
    EXPECT_EQ(height, 80);
}

// A picture whose header is whole is listed, but a copy is made only of all its pixels: the
// decoders would fill what is missing with black or grey, and Save refuses instead.
TEST(BadPictureTest, APictureCutInItsPixelDataGivesNoCopy) {
    QTemporaryDir dir;
    const QString d = dir.path() + '/';
    const QByteArray jpeg = NoisyJpeg(dir.path());
    const qsizetype scan = jpeg.indexOf("\xFF\xDA");
    WritePicture(d + "whole.png", 300, 200, {40, 160, 90});
    const QByteArray png = ReadAll(d + "whole.png");
    const qsizetype data = png.indexOf("IDAT");
    ASSERT_GT(data, 0);

    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"cut-in-data.jpg", jpeg.left(scan + (jpeg.size() - scan) / 2)},
        {"claims-rows.png", PngClaiming(100, 80)},
        {"cut-in-data.png", png.left(data + 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = d + c.name;
        testing_support::WriteFile(path, c.bytes);
        ZQPhotoBasic photo;
        ASSERT_NE(photo.Load(LibraryPath(path)), 0);
        ASSERT_NE(photo.Resize(50, 40, QUALITY_HIGH, 1, 0), 0);
        for (const char* ext : {".jpg", ".png", ".bmp", ".tif"}) {
            SCOPED_TRACE(ext);
            EXPECT_EQ(photo.Save(LibraryPath(d + "copy" + ext), 95), 0);
        }
    }
    // The whole picture, for contrast.
    ZQPhotoBasic photo;
    ASSERT_NE(photo.Load(LibraryPath(d + "whole.png")), 0);
    ASSERT_NE(photo.Resize(50, 40, QUALITY_HIGH, 1, 0), 0);
    ASSERT_NE(photo.Save(LibraryPath(d + "copy.jpg"), 95), 0);
    EXPECT_NEAR(ReadPicture(d + "copy.jpg").mean.g, 160, 3);
}

TEST(BadPictureTest, OnlyRegularFilesAreOpenedAndNoneBlocks) {
    QTemporaryDir dir;
    const QString d = dir.path() + '/';
    ASSERT_TRUE(QDir().mkdir(d + "folder.jpg"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(d + "pipe.jpg").constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", d + "device.jpg"));
    WritePicture(d + "real.jpg", 64, 48);
    ASSERT_TRUE(QFile::link(d + "real.jpg", d + "link.jpg"));

    EXPECT_EQ(LoadAnswer(d + "folder.jpg"), 0);
    EXPECT_EQ(LoadAnswer(d + "pipe.jpg"), 0);
    EXPECT_EQ(LoadAnswer(d + "device.jpg"), 0);
    EXPECT_EQ(LoadAnswer(d + "missing.jpg"), 0);
    EXPECT_EQ(LoadAnswer(QString()), 0);
    EXPECT_NE(LoadAnswer(d + "link.jpg"), 0); // a link is followed to its picture
}

TEST(BadPictureTest, AnUnreadableFileIsRefusedUnlessTheUserMayReadItAnyway) {
    testing_support::AlsoRunUnprivileged(); // the other branch below, when the tests run as root
    QTemporaryDir dir;
    const QString path = dir.filePath("locked.jpg");
    WritePicture(path, 64, 48);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0), 0);
    // Without read permission the file cannot be opened and Load refuses it; the superuser
    // reads it regardless (as the tests usually run), and then it is an ordinary photo.
    const bool readable = ::access(QFile::encodeName(path).constData(), R_OK) == 0;
    EXPECT_EQ(LoadAnswer(path) != 0, readable);
}
