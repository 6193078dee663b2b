// The library's own bitmap reader against ImageMagick's, pixel for pixel, over every layout
// ImageMagick writes and run-length coded data written by hand; and what it does with bitmaps
// whose headers promise more than the file holds.
#include "photo/PhotoLibrary.h"
#include "tests/pixkit/TestPictures.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vips/vips8>

using namespace pixkit_testing;

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

uint32_t At32(const QByteArray& bytes, int offset) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<uint8_t>(bytes[offset + i]);
    return value;
}

struct Layout {
    uint32_t headerSize;
    int bitCount;
    uint32_t compression;
};

Layout LayoutOf(const QByteArray& bmp) {
    const uint32_t headerSize = At32(bmp, 14);
    if (headerSize == 12)
        return {headerSize, static_cast<uint8_t>(bmp[24]), 0};
    return {headerSize, static_cast<uint8_t>(bmp[28]), At32(bmp, 30)};
}

// The largest difference of any band of any pixel between the two pictures, or -1 when they
// differ in size or cannot be read.
double LargestDifference(const QString& a, const QString& b) {
    try {
        const vips::VImage x = vips::VImage::new_from_file(QFile::encodeName(a).constData());
        const vips::VImage y = vips::VImage::new_from_file(QFile::encodeName(b).constData());
        if (x.width() != y.width() || x.height() != y.height() || x.bands() < 3 || y.bands() < 3)
            return -1;
        auto rgb = [](const vips::VImage& image) {
            return image.extract_band(0, vips::VImage::option()->set("n", 3)).cast(VIPS_FORMAT_INT);
        };
        return (rgb(x) - rgb(y)).abs().max();
    } catch (const vips::VError&) {
        vips_error_clear();
        return -1;
    }
}

// Our reading of the bitmap, written as a PNG without resizing.
bool DecodeOurselves(const QString& bmp, const QString& png) {
    ZQPhotoBasic photo;
    return photo.Load(LibraryPath(bmp)) && photo.Save(LibraryPath(png), 95);
}

// ImageMagick's reading of the bitmap, written as a PNG by its own program.
bool DecodeWithImageMagick(const QString& bmp, const QString& png) {
    return testing_support::RunProgram("convert", {bmp, "-alpha", "off", "PNG24:" + png}) == 0;
}

void AppendLe(QByteArray& out, uint32_t value, int bytes = 4) {
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A run-length coded bitmap of the given depth (8 or 4) with a palette of colours and the codes.
QByteArray CodedBitmap(int width, int height, int bits, const QByteArray& codes) {
    const int colours = 1 << bits;
    const uint32_t offset = 14 + 40 + 4 * colours;
    QByteArray bmp("BM");
    AppendLe(bmp, offset + static_cast<uint32_t>(codes.size()));
    AppendLe(bmp, 0);
    AppendLe(bmp, offset);
    AppendLe(bmp, 40);
    AppendLe(bmp, static_cast<uint32_t>(width));
    AppendLe(bmp, static_cast<uint32_t>(height));
    AppendLe(bmp, 1, 2);
    AppendLe(bmp, static_cast<uint32_t>(bits), 2);
    AppendLe(bmp, bits == 8 ? 1 : 2);
    AppendLe(bmp, static_cast<uint32_t>(codes.size()));
    AppendLe(bmp, 2835);
    AppendLe(bmp, 2835);
    AppendLe(bmp, static_cast<uint32_t>(colours));
    AppendLe(bmp, 0);
    for (int i = 0; i < colours; ++i) {
        bmp.append(static_cast<char>((i * 37) & 0xFF));
        bmp.append(static_cast<char>((i * 91 + 20) & 0xFF));
        bmp.append(static_cast<char>((255 - i * 13) & 0xFF));
        bmp.append('\0');
    }
    return bmp + codes;
}

QByteArray Codes(std::initializer_list<int> bytes) {
    QByteArray out;
    for (int b : bytes)
        out.append(static_cast<char>(b));
    return out;
}

} // namespace

TEST(BitmapReaderTest, EveryLayoutImageMagickWritesReadsAsImageMagickReadsIt) {
    QTemporaryDir dir;
    const QString d = dir.path() + '/';
    // Odd sizes, so every row carries padding; a gradient, a block and a lone pixel.
    ASSERT_EQ(
        testing_support::RunProgram("convert", {"-size", "37x23", "gradient:red-blue", "-fill",
                                                "#30c060", "-draw", "rectangle 5,3 15,12", "-fill",
                                                "white", "-draw", "point 0,0", d + "source.png"}),
        0);
    struct Case {
        const char* name;
        QStringList options;
        Layout layout;
        double tolerance = 0; // packed channels of 5 or 6 bits widen with rounding of one's own
    };
    const Case cases[] = {
        {"1-bit", {"-type", "Bilevel", "BMP3:"}, {40, 1, 0}},
        {"4-bit", {"-colors", "12", "-type", "Palette", "BMP3:"}, {40, 4, 0}},
        {"8-bit", {"-colors", "200", "-type", "Palette", "-compress", "None", "BMP3:"}, {40, 8, 0}},
        {"8-bit coded", {"-colors", "200", "-type", "Palette", "BMP3:"}, {40, 8, 1}},
        {"15-bit", {"-define", "bmp:subtype=RGB555", "BMP3:"}, {40, 16, 3}, 1},
        {"16-bit", {"-define", "bmp:subtype=RGB565", "BMP:"}, {124, 16, 3}, 1},
        {"24-bit", {"BMP3:"}, {40, 24, 0}},
        {"32-bit", {"-alpha", "on", "BMP:"}, {124, 32, 3}},
        {"OS2", {"BMP2:"}, {12, 24, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString bmp = d + c.name + ".bmp";
        QStringList arguments{d + "source.png"};
        arguments += c.options.mid(0, c.options.size() - 1);
        arguments << c.options.last() + bmp;
        ASSERT_EQ(testing_support::RunProgram("convert", arguments), 0);
        const Layout layout = LayoutOf(ReadAll(bmp));
        ASSERT_EQ(layout.headerSize, c.layout.headerSize);
        ASSERT_EQ(layout.bitCount, c.layout.bitCount);
        ASSERT_EQ(layout.compression, c.layout.compression);

        ASSERT_TRUE(DecodeOurselves(bmp, bmp + ".ours.png"));
        ASSERT_TRUE(DecodeWithImageMagick(bmp, bmp + ".theirs.png"));
        const double difference = LargestDifference(bmp + ".ours.png", bmp + ".theirs.png");
        EXPECT_GE(difference, 0);
        EXPECT_LE(difference, c.tolerance);
    }
}

TEST(BitmapReaderTest, RunLengthCodesOfEveryKindReadAsImageMagickReadsThem) {
    QTemporaryDir dir;
    const QString d = dir.path() + '/';
    struct Case {
        const char* name;
        QByteArray bmp;
    };
    const Case cases[] = {
        // Runs, absolute runs of odd length (padded), a move right and up, a row left short.
        {"8-bit", CodedBitmap(7, 6, 8, Codes({3, 5, 0, 3, 9, 10, 11, 0, 0, 0, 0, 2, 2, 1,
                                              2, 7, 0, 0, 0, 5,  1,  2, 3, 4, 5, 0, 2, 6,
                                              0, 0, 7, 8, 0, 0,  3,  1, 0, 0, 0, 1}))},
        // Nibble pairs in runs and absolute runs, odd counts and padding, a move over a row.
        {"4-bit",
         CodedBitmap(9, 4, 4, Codes({5, 0x12, 4, 0x34, 0, 0, 0, 5,    0x56, 0x78, 0x90, 0,
                                     0, 0,    0, 2,    2, 1, 3, 0xAB, 0,    0,    0,    1}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString bmp = d + c.name + ".bmp";
        testing_support::WriteFile(bmp, c.bmp);
        ASSERT_TRUE(DecodeOurselves(bmp, bmp + ".ours.png"));
        ASSERT_TRUE(DecodeWithImageMagick(bmp, bmp + ".theirs.png"));
        EXPECT_EQ(LargestDifference(bmp + ".ours.png", bmp + ".theirs.png"), 0);
    }
}

TEST(BitmapReaderTest, HeadersThatPromiseMoreThanTheFileHoldsGiveNoPictureOrNoCopy) {
    QTemporaryDir dir;
    const QString d = dir.path() + '/';
    WritePicture(d + "whole.bmp", 300, 200, {10, 200, 30});
    const QByteArray whole = ReadAll(d + "whole.bmp");
    ASSERT_EQ(LayoutOf(whole).compression, 0u);
    const QByteArray coded = Rle8Bitmap(600, 400, {200, 0, 0}, {0, 0, 200});

    // Rows missing from an uncompressed bitmap are seen from its header and the file's size.
    testing_support::WriteFile(d + "rows-missing.bmp", whole.left(whole.size() - 700));
    ZQPhotoBasic photo;
    EXPECT_EQ(photo.Load(LibraryPath(d + "rows-missing.bmp")), 0);

    // Coded data that stops short is only seen when it is read: the picture is listed, and no
    // copy is made of it.
    testing_support::WriteFile(d + "codes-missing.bmp", coded.left(coded.size() / 2));
    ASSERT_NE(photo.Load(LibraryPath(d + "codes-missing.bmp")), 0);
    ASSERT_NE(photo.Resize(300, 200, QUALITY_HIGH, 1, 0), 0);
    EXPECT_EQ(photo.Save(LibraryPath(d + "copy.png"), 95), 0);

    // The whole coded picture, for contrast.
    testing_support::WriteFile(d + "coded.bmp", coded);
    ASSERT_NE(photo.Load(LibraryPath(d + "coded.bmp")), 0);
    ASSERT_NE(photo.Resize(300, 200, QUALITY_HIGH, 1, 0), 0);
    ASSERT_NE(photo.Save(LibraryPath(d + "copy.png"), 95), 0);
    EXPECT_NEAR(MeanOfArea(d + "copy.png", 0, 0, 300, 95), 200, 1);
    EXPECT_NEAR(MeanOfArea(d + "copy.png", 0, 105, 300, 95), 0, 1);
}

// libvips caches tiles of at most a million pixels across; a coded picture wider than that is
// cached in strips of that width, each decoded from its rows once, not a row decoded for every
// small tile asked for (which took minutes for this picture).
TEST(BitmapReaderTest, ACodedPictureWiderThanTheWidestTileIsShrunk) {
    QTemporaryDir dir;
    constexpr int kWidth = 1'048'600;
    constexpr int kHeight = 16;
    // Each row: its left half in colour 1, its right half in colour 2, in runs of 254 pixels.
    QByteArray row;
    for (const int pair : {0x11, 0x22}) {
        for (int left = kWidth / 2; left > 0; left -= 254)
            row += Codes({std::min(left, 254), pair});
    }
    row += Codes({0, 0});
    const QByteArray codes = row.repeated(kHeight) + Codes({0, 1});
    const QString bmp = dir.filePath("wide.bmp");
    testing_support::WriteFile(bmp, CodedBitmap(kWidth, kHeight, 4, codes));

    ZQPhotoBasic photo;
    ASSERT_NE(photo.Load(LibraryPath(bmp)), 0);
    ASSERT_NE(photo.Resize(48, kHeight, QUALITY_HIGH, 1, 0), 0);
    const QString copy = dir.filePath("copy.png");
    ASSERT_NE(photo.Save(LibraryPath(copy), 95), 0);
    // Palette entry i has red 255 - 13i.
    EXPECT_NEAR(MeanOfArea(copy, 0, 0, 20, kHeight), 242, 1);
    EXPECT_NEAR(MeanOfArea(copy, 28, 0, 20, kHeight), 229, 1);
}

// libvips holds pictures of at most ten million pixels across and down, and would take a wider
// or taller one for a single pixel: such a bitmap is no picture, even within the pixel limit.
TEST(BitmapReaderTest, APictureWiderOrTallerThanLibvipsHoldsIsNoPicture) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        int width;
        int height;
        int loaded;
    };
    const Case cases[] = {
        {"10,000,001 across", 10'000'001, 1, 0},
        {"10,000,001 down", 1, 10'000'001, 0},
        {"10,000,000 across", 10'000'000, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString bmp = dir.filePath("long.bmp");
        testing_support::WriteFile(bmp, CodedBitmap(c.width, c.height, 8, Codes({0, 1})));
        ZQPhotoBasic photo;
        EXPECT_EQ(photo.Load(LibraryPath(bmp)), c.loaded);
        int width = 0;
        int height = 0;
        photo.GetImageResolution(width, height);
        EXPECT_EQ(width, c.loaded ? c.width : 0);
        EXPECT_EQ(height, c.loaded ? c.height : 0);
    }
}
