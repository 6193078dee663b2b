// ZQPhotoBasic over real pictures: sizes as displayed, exact resizes, every format it writes read
// back by libvips, and the metadata a photo keeps.
#include "photo/PhotoLibrary.h"
#include "tests/pixkit/TestPictures.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vips/vips8>

using namespace pixkit_testing;

namespace {

const char16_t* P(const QString& path) {
    return LibraryPath(path);
}

struct Format {
    const char* ext;
    const char* loader; // what libvips reads the written file with
};

const Format kFormats[] = {
    {".jpg", "jpegload"}, {".png", "pngload"}, {".tif", "tiffload"}, {".bmp", "magickload"}};

} // namespace

TEST(PhotoTest, EverySourceFormatResizesExactlyIntoEveryTargetFormat) {
    QTemporaryDir dir;
    const Rgb colour{200, 100, 50};
    for (const Format& from : kFormats) {
        const QString source = dir.filePath(QString("source") + from.ext);
        WritePicture(source, 900, 700, colour);
        for (const Format& to : kFormats) {
            SCOPED_TRACE(std::string(from.ext) + " -> " + to.ext);
            ZQPhotoBasic photo;
            ASSERT_NE(photo.Load(P(source)), 0);
            int width = 0, height = 0;
            photo.GetImageResolution(width, height);
            EXPECT_EQ(width, 900);
            EXPECT_EQ(height, 700);

            // A box of another ratio: the forced size wins over the proportions.
            ASSERT_NE(photo.Resize(321, 217, QUALITY_HIGH, 1, 0), 0);
            photo.GetImageResolution(width, height);
            EXPECT_EQ(width, 321);
            EXPECT_EQ(height, 217);
            const QString target = dir.filePath(QString("out") + from.ext + to.ext);
            ASSERT_NE(photo.Save(P(target), 95), 0);

            const ReadBack back = ReadPicture(target);
            ASSERT_TRUE(back.ok);
            EXPECT_EQ(back.width, 321);
            EXPECT_EQ(back.height, 217);
            EXPECT_EQ(back.loader, to.loader);
            EXPECT_NEAR(back.mean.r, colour.r, 3);
            EXPECT_NEAR(back.mean.g, colour.g, 3);
            EXPECT_NEAR(back.mean.b, colour.b, 3);
        }
    }
}

TEST(PhotoTest, BitmapsItWritesReadInAnotherDecoderWithRowsAndColoursInPlace) {
    QTemporaryDir dir;
    const QString source = dir.filePath("turned.jpg");
    WriteTurnedJpeg(source, 80, 60); // white top-left quarter once upright (see below)
    ZQPhotoBasic photo;
    ASSERT_NE(photo.Load(P(source)), 0);
    ASSERT_NE(photo.Resize(61, 81, QUALITY_HIGH, 1, 0), 0); // odd width: rows carry padding
    const QString target = dir.filePath("copy.bmp");
    ASSERT_NE(photo.Save(P(target), 95), 0);

    const QImage image(target);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(61, 81));
    // Upright, the stored top-left quarter is the top-right one.
    EXPECT_GT(qRed(image.pixel(55, 5)), 200);
    EXPECT_LT(qRed(image.pixel(5, 5)), 50);
    EXPECT_LT(qRed(image.pixel(55, 75)), 50);
}

TEST(PhotoTest, ATurnedPhotoReportsItsUprightSizeAndResizesUpright) {
    QTemporaryDir dir;
    const QString source = dir.filePath("portrait.jpg");
    WriteTurnedJpeg(source, 400, 300);
    ZQPhotoBasic photo;
    ASSERT_NE(photo.Load(P(source)), 0);
    int width = 0, height = 0;
    photo.GetImageResolution(width, height);
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 400);

    ASSERT_NE(photo.Resize(150, 200, QUALITY_HIGH, 1, 0), 0);
    const QString target = dir.filePath("upright.jpg");
    ASSERT_NE(photo.Save(P(target), 95), 0);
    const ReadBack back = ReadPicture(target);
    EXPECT_EQ(back.width, 150);
    EXPECT_EQ(back.height, 200);
    // Turned a quarter clockwise, the white corner is at the top right; the copy needs no
    // further turning by a viewer.
    EXPECT_GT(MeanOfArea(target, 100, 10, 40, 60), 200);
    EXPECT_LT(MeanOfArea(target, 10, 10, 40, 60), 50);
    EXPECT_LT(MeanOfArea(target, 100, 130, 40, 60), 50);
    ZQPhotoBasic copy;
    ASSERT_NE(copy.Load(P(target)), 0);
    copy.GetImageResolution(width, height);
    EXPECT_EQ(width, 150);
    EXPECT_EQ(height, 200);
}

// The size a save would write, asked first, and then the save itself, on one object: for a turned
// phone photo resized and as loaded, in each format written, the saved file is the size asked.
TEST(PhotoTest, EncodedSizeThenSaveWritesTheSizeItAnswered) {
    QTemporaryDir dir;
    const QString source = dir.filePath("phone.jpg");
    WriteTurnedJpeg(source, 3024, 2268);
    for (const bool resize : {true, false}) {
        for (const Format& to : kFormats) {
            SCOPED_TRACE(std::string(to.ext) + (resize ? " resized" : " as loaded"));
            ZQPhotoBasic photo;
            ASSERT_NE(photo.Load(P(source)), 0);
            if (resize) {
                ASSERT_NE(photo.Resize(1200, 1600, QUALITY_HIGH, 1, 0), 0);
            }
            const QString target = dir.filePath(QString("copy") + to.ext);
            const long long predicted = photo.EncodedSize(P(target), 95);
            ASSERT_GT(predicted, 0);
            ASSERT_NE(photo.Save(P(target), 95), 0);
            EXPECT_EQ(QFileInfo(target).size(), predicted);
            EXPECT_EQ(photo.EncodedSize(P(target), 95), predicted);
            const ReadBack back = ReadPicture(target);
            EXPECT_EQ(back.width, resize ? 1200 : 3024);
            QFile::remove(target);
        }
    }
}

TEST(PhotoTest, ACopyKeepsItsCaptureDateAndColourProfile) {
    QTemporaryDir dir;
    const QString source = dir.filePath("camera.jpg");
    WriteJpegWithMetadata(source, 640, 480, "2021:07:14 10:20:30");
    const ReadBack original = ReadPicture(source);
    ASSERT_EQ(original.captureDate, "2021:07:14 10:20:30");
    ASSERT_GT(original.profileBytes, 0u);

    // JPEG keeps both; PNG, TIFF and BMP keep the profile (TIFF and BMP have no EXIF here).
    for (const Format& to : kFormats) {
        SCOPED_TRACE(to.ext);
        ZQPhotoBasic photo;
        ASSERT_NE(photo.Load(P(source)), 0);
        ASSERT_NE(photo.Resize(320, 240, QUALITY_HIGH, 1, 0), 0);
        const QString target = dir.filePath(QString("copy") + to.ext);
        ASSERT_NE(photo.Save(P(target), 95), 0);
        const ReadBack back = ReadPicture(target);
        EXPECT_EQ(back.profileBytes, original.profileBytes);
        if (std::string(to.ext) == ".jpg" || std::string(to.ext) == ".png") {
            EXPECT_EQ(back.captureDate, original.captureDate);
        }
    }
}

// keepMetadata 0 leaves a copy its colour profile alone: no date, camera, location or XMP, in
// either format that carries them; 1 keeps them (the location too, with no flag to drop it).
TEST(PhotoTest, ACopyMadeWithoutMetadataKeepsOnlyItsColourProfile) {
    QTemporaryDir dir;
    const QString camera = dir.filePath("camera.jpg");
    WriteJpegWithMetadata(camera, 640, 480, "2021:07:14 10:20:30");
    const QString located = dir.filePath("located.jpg");
    WritePictureWithLocation(located, 640, 480, "2022:01:02 03:04:05");
    ASSERT_FALSE(MetadataFields(located, "exif-ifd0-").isEmpty());
    ASSERT_FALSE(XmpPacket(located).empty());
    for (const char* ext : {".jpg", ".png"}) {
        for (const int keep : {0, 1}) {
            SCOPED_TRACE(std::string(ext) + (keep ? " kept" : " dropped"));
            const QString fromCamera = dir.filePath(QString("camera%1%2").arg(keep).arg(ext));
            const QString fromLocated = dir.filePath(QString("located%1%2").arg(keep).arg(ext));
            for (const auto& [source, target] :
                 {std::pair{camera, fromCamera}, std::pair{located, fromLocated}}) {
                ZQPhotoBasic photo;
                ASSERT_NE(photo.Load(P(source)), 0);
                ASSERT_NE(photo.Resize(320, 240, QUALITY_HIGH, keep, 0), 0);
                ASSERT_NE(photo.Save(P(target), 95), 0);
            }
            const ReadBack back = ReadPicture(fromCamera);
            EXPECT_EQ(back.profileBytes, ReadPicture(camera).profileBytes);
            EXPECT_EQ(back.captureDate, keep ? "2021:07:14 10:20:30" : "");
            // The JPEG saver writes the copy's own size and resolution whatever it is given.
            EXPECT_EQ(MetadataValue(fromLocated, "exif-ifd0-Make"), keep ? "Ostrelcam" : "");
            EXPECT_EQ(MetadataFields(fromLocated, "exif-ifd3-").isEmpty(), !keep);
            EXPECT_EQ(XmpPacket(fromLocated).empty(), !keep);
        }
    }
}

// The quality chooses the resampling: on a picture of fine detail, the sharper the kernel the
// more of the detail's contrast the copy keeps.
TEST(PhotoTest, AHigherQualityResizeKeepsMoreOfTheDetail) {
    QTemporaryDir dir;
    const QString source = dir.filePath("detail.png");
    WriteNoise(source, 640, 480);
    double deviation[3] = {};
    for (const QUALITY quality : {QUALITY_LOW, QUALITY_NORMAL, QUALITY_HIGH}) {
        ZQPhotoBasic photo;
        ASSERT_NE(photo.Load(P(source)), 0);
        ASSERT_NE(photo.Resize(160, 120, quality, 1, 0), 0);
        const QString target = dir.filePath(QString("copy%1.png").arg(int(quality)));
        ASSERT_NE(photo.Save(P(target), 95), 0);
        EXPECT_EQ(ReadPicture(target).width, 160);
        deviation[quality] =
            vips::VImage::new_from_file(QFile::encodeName(target).constData()).deviate();
    }
    EXPECT_LT(deviation[QUALITY_LOW] * 1.1, deviation[QUALITY_NORMAL]);
    EXPECT_LT(deviation[QUALITY_NORMAL] * 1.03, deviation[QUALITY_HIGH]);
}

TEST(PhotoTest, LoadReplacesTheHeldPictureAndAFailedLoadLeavesNoneHeld) {
    QTemporaryDir dir;
    const QString large = dir.filePath("large.png");
    const QString small = dir.filePath("small.jpg");
    WritePicture(large, 800, 600);
    WritePicture(small, 300, 200);
    ZQPhotoBasic photo;
    ASSERT_NE(photo.Load(P(large)), 0);
    ASSERT_NE(photo.Resize(400, 300, QUALITY_HIGH, 1, 0), 0);
    ASSERT_NE(photo.Load(P(small)), 0);
    int width = 0, height = 0;
    photo.GetImageResolution(width, height);
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 200);

    EXPECT_EQ(photo.Load(P(dir.filePath("missing.jpg"))), 0);
    photo.GetImageResolution(width, height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_EQ(photo.Resize(100, 100, QUALITY_HIGH, 1, 0), 0);
    EXPECT_EQ(photo.Save(P(dir.filePath("nothing.jpg")), 95), 0);
    EXPECT_FALSE(QFile::exists(dir.filePath("nothing.jpg")));
}

TEST(PhotoTest, ResizeRefusesEmptySizesAndSaveRefusesUnknownFormats) {
    QTemporaryDir dir;
    const QString source = dir.filePath("photo.jpg");
    WritePicture(source, 200, 100);
    ZQPhotoBasic photo;
    ASSERT_NE(photo.Load(P(source)), 0);
    const int sizes[][2] = {{0, 100}, {100, 0}, {-5, 50}, {50, -5}};
    for (const auto& size : sizes)
        EXPECT_EQ(photo.Resize(size[0], size[1], QUALITY_HIGH, 1, 0), 0);
    EXPECT_EQ(photo.Save(P(dir.filePath("photo.gif")), 95), 0);
    EXPECT_EQ(photo.Save(P(dir.filePath("photo")), 95), 0);

    // The held picture is untouched by the refusals.
    ASSERT_NE(photo.Resize(50, 25, QUALITY_HIGH, 1, 0), 0);
    ASSERT_NE(photo.Save(P(dir.filePath("photo.JPG")), 95), 0);
    EXPECT_EQ(ReadPicture(dir.filePath("photo.JPG")).width, 50);
}

TEST(PhotoTest, NamesOutsideAsciiReachTheFileSystemAsUtf8) {
    QTemporaryDir dir;
    const QString source =
        dir.filePath(QString::fromUtf8("Ferien \xC3\xBC [1] \xF0\x9F\x8C\x85.jpg"));
    WritePicture(source, 120, 90);
    ZQPhotoBasic photo;
    ASSERT_NE(photo.Load(P(source)), 0);
    ASSERT_NE(photo.Resize(60, 45, QUALITY_HIGH, 1, 0), 0);
    const QString target = dir.filePath(QString::fromUtf8("Kopie \xC3\xA9.png"));
    ASSERT_NE(photo.Save(P(target), 95), 0);
    EXPECT_EQ(ReadPicture(target).width, 60);
}

// The decoder is the one the file's first bytes name: a tiled TIFF that describes itself like a
// slide scanner's file is still a TIFF, and the loaders vips marks as unsafe for files from
// elsewhere are refused in this process once the library is at work.
TEST(PhotoTest, ATiffReadsAsATiffWhateverItsDescriptionSays) {
    QTemporaryDir dir;
    const QString source = dir.filePath("scan.tif");
    vips::VImage image =
        vips::VImage::black(600, 400, vips::VImage::option()->set("bands", 3))
            .linear({1.0, 1.0, 1.0}, {200.0, 100.0, 50.0})
            .cast(VIPS_FORMAT_UCHAR)
            .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    image.set("image-description",
              "Aperio Image Library v12.0.15\n600x400 [0,0 600x400] (256x256) JPEG/RGB Q=70");
    image.tiffsave(
        QFile::encodeName(source).constData(),
        vips::VImage::option()->set("tile", true)->set("tile_width", 256)->set("tile_height", 256));

    ZQPhotoBasic photo;
    ASSERT_NE(photo.Load(P(source)), 0);
    ASSERT_NE(photo.Resize(300, 200, QUALITY_HIGH, 1, 0), 0);
    const QString target = dir.filePath("copy.png");
    ASSERT_NE(photo.Save(P(target), 95), 0);
    const ReadBack back = ReadPicture(target);
    EXPECT_EQ(back.width, 300);
    EXPECT_EQ(back.bands, 3); // a slide reader would have made it four bands, with alpha
    EXPECT_NEAR(back.mean.r, 200, 2);
    EXPECT_NEAR(back.mean.b, 50, 2);

    const std::string file = QFile::encodeName(source).toStdString();
    EXPECT_THROW(vips::VImage::openslideload(file.c_str()), vips::VError);
    EXPECT_THROW(vips::VImage::magickload(file.c_str()), vips::VError);
    vips_error_clear();
}

namespace {

// The Compression tag (259) of a TIFF's first directory, or -1 when the file is no TIFF.
int TiffCompression(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 8)
        return -1;
    const bool little = bytes.startsWith("II");
    if (!little && !bytes.startsWith("MM"))
        return -1;
    const auto u16 = [&](qsizetype at) -> int {
        const auto b0 = static_cast<uint8_t>(bytes[at]), b1 = static_cast<uint8_t>(bytes[at + 1]);
        return little ? b0 | b1 << 8 : b0 << 8 | b1;
    };
    const auto u32 = [&](qsizetype at) -> qsizetype {
        return little ? u16(at) | qsizetype(u16(at + 2)) << 16
                      : qsizetype(u16(at)) << 16 | u16(at + 2);
    };
    const qsizetype directory = u32(4);
    if (directory + 2 > bytes.size())
        return -1;
    const int entries = u16(directory);
    for (int i = 0; i < entries; ++i) {
        const qsizetype entry = directory + 2 + 12 * i;
        if (entry + 12 > bytes.size())
            return -1;
        if (u16(entry) == 259)
            return u16(entry + 8);
    }
    return 1; // the tag's default: none
}

} // namespace

// A TIFF copy is compressed without loss (deflate or LZW, which every TIFF reader takes): smaller
// than its raw pixels on a photo-like picture, and the very pixels a PNG copy holds.
TEST(PhotoTest, ATiffCopyIsCompressedWithoutLoss) {
    QTemporaryDir dir;
    const QString source = dir.filePath("scene.png");
    // Smooth shading with hard edges, dark and bright, like a scene more than a test card.
    const vips::VImage x = vips::VImage::xyz(1200, 900)[0];
    const vips::VImage y = vips::VImage::xyz(1200, 900)[1];
    const vips::VImage shade = (x * 0.15 + y * 0.1 + ((x / 40).sin() * 30));
    const vips::VImage scene =
        shade.bandjoin({(y * 0.25), (255 - x * 0.2)})
            .cast(VIPS_FORMAT_UCHAR)
            .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    scene.pngsave(QFile::encodeName(source).constData());

    const QString tiff = dir.filePath("copy.tif");
    const QString png = dir.filePath("copy.png");
    for (const QString& target : {tiff, png}) {
        ZQPhotoBasic photo;
        ASSERT_NE(photo.Load(P(source)), 0);
        ASSERT_NE(photo.Resize(800, 600, QUALITY_HIGH, 1, 0), 0);
        ASSERT_NE(photo.Save(P(target), 95), 0);
    }

    const int compression = TiffCompression(tiff);
    EXPECT_TRUE(compression == 5 || compression == 8 || compression == 32946) << compression;
    EXPECT_LT(QFileInfo(tiff).size(), 800 * 600 * 3 / 2);
    const vips::VImage fromTiff = vips::VImage::new_from_file(QFile::encodeName(tiff).constData());
    const vips::VImage fromPng = vips::VImage::new_from_file(QFile::encodeName(png).constData());
    ASSERT_EQ(fromTiff.bands(), fromPng.bands());
    EXPECT_EQ((fromTiff.cast(VIPS_FORMAT_INT) - fromPng.cast(VIPS_FORMAT_INT)).abs().max(), 0.0);
}
