// A valid photo whose EXIF carries a maker's note of megabytes (phones write such notes into HEIF
// and WebP files, which hold EXIF of any length) is shrunk like any other, not called damaged.
#include "photo/PhotoLibrary.h"
#include "tests/pixkit/HeifGrid.h"
#include "tests/pixkit/TestPictures.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vips/vips8>

using namespace pixkit_testing;

namespace {

QByteArray Little(uint32_t value, int size) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i, value >>= 8)
        bytes[i] = static_cast<char>(value & 0xFF);
    return bytes;
}

// An EXIF block (little-endian TIFF) holding a camera make and, in its EXIF directory, a capture
// date and a maker's note of noteBytes.
QByteArray ExifWithMakerNote(uint32_t noteBytes) {
    const QByteArray make("Ostrelcam\0", 10);
    const QByteArray date("2024:05:06 07:08:09\0", 20);
    // Directory 0 at 8: two entries (make, EXIF pointer) and the next-directory link.
    const uint32_t exifAt = 8 + 2 + 2 * 12 + 4;
    const uint32_t makeAt = exifAt + 2 + 2 * 12 + 4;
    const uint32_t dateAt = makeAt + uint32_t(make.size());
    const uint32_t noteAt = dateAt + uint32_t(date.size());
    auto entry = [](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        return Little(tag, 2) + Little(type, 2) + Little(count, 4) + Little(value, 4);
    };
    QByteArray exif = QByteArray("II*\0", 4) + Little(8, 4);
    exif += Little(2, 2) + entry(0x010F, 2, uint32_t(make.size()), makeAt) +
            entry(0x8769, 4, 1, exifAt) + Little(0, 4);
    exif += Little(2, 2) + entry(0x9003, 2, uint32_t(date.size()), dateAt) +
            entry(0x927C, 7, noteBytes, noteAt) + Little(0, 4);
    exif += make + date;
    QByteArray note(qsizetype(noteBytes), '\0');
    for (qsizetype i = 0; i < note.size(); ++i)
        note[i] = static_cast<char>((i * 7) & 0xFF);
    return exif + note;
}

QByteArray Chunk(const char* type, const QByteArray& body) {
    QByteArray chunk = QByteArray(type, 4) + Little(uint32_t(body.size()), 4) + body;
    if (body.size() % 2)
        chunk += '\0';
    return chunk;
}

// A lossy WebP of width x height with the EXIF block in its own chunk, as the format has it.
QByteArray WebpWithExif(const QString& dir, int width, int height, const QByteArray& exif) {
    const QString plain = dir + "/plain.webp";
    WritePicture(plain, width, height, {40, 120, 200});
    QFile file(plain);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    const qsizetype vp8 = bytes.indexOf("VP8 ");
    if (vp8 < 0)
        return {};
    const uint32_t length =
        uint32_t(uint8_t(bytes[vp8 + 4])) | uint32_t(uint8_t(bytes[vp8 + 5])) << 8 |
        uint32_t(uint8_t(bytes[vp8 + 6])) << 16 | uint32_t(uint8_t(bytes[vp8 + 7])) << 24;
    const QByteArray image = bytes.mid(vp8, 8 + qsizetype(length) + qsizetype(length % 2));
    const QByteArray header = Little(0x08, 1) + QByteArray(3, '\0') +
                              Little(uint32_t(width - 1), 3) + Little(uint32_t(height - 1), 3);
    const QByteArray body = "WEBP" + Chunk("VP8X", header) + image + Chunk("EXIF", exif);
    return "RIFF" + Little(uint32_t(body.size()), 4) + body;
}

} // namespace

TEST(MakerNoteTest, APhotoWithAMakersNoteOfSixteenMegabytesIsShrunk) {
    QTemporaryDir dir;
    const QByteArray exif = ExifWithMakerNote(16 << 20);
    const struct {
        const char* name;
        QByteArray bytes;
    } photos[] = {
        {"phone.webp", WebpWithExif(dir.path(), 640, 480, exif)},
        {"phone.heic", HeifGrid(dir.path(), 3, 2, 256, 640, 480, exif)},
    };
    for (const auto& source : photos) {
        SCOPED_TRACE(source.name);
        const QString path = dir.filePath(source.name);
        testing_support::WriteFile(path, source.bytes);
        ASSERT_GT(QFile(path).size(), 16 << 20);
        // libvips reads the whole block with the picture.
        const vips::VImage header =
            vips::VImage::new_from_file(QFile::encodeName(path).constData());
        ASSERT_TRUE(header.get_typeof(VIPS_META_EXIF_NAME));
        std::size_t exifBytes = 0;
        header.get_blob(VIPS_META_EXIF_NAME, &exifBytes);
        EXPECT_GT(exifBytes, std::size_t{16} << 20);

        ZQPhotoBasic photo;
        ASSERT_NE(photo.Load(LibraryPath(path)), 0) << photo.GetLastFailure();
        int width = 0, height = 0;
        photo.GetImageResolution(width, height);
        EXPECT_EQ(width, 640);
        EXPECT_EQ(height, 480);
        ASSERT_NE(photo.Resize(320, 240, QUALITY_HIGH, 1, 0), 0);
        const QString copy = dir.filePath("phone.jpg");
        const long long predicted = photo.EncodedSize(LibraryPath(copy), 95);
        EXPECT_GT(predicted, 0);
        ASSERT_NE(photo.Save(LibraryPath(copy), 95), 0) << photo.GetLastFailure();
        EXPECT_EQ(photo.GetLastFailure(), ZQFAIL_NONE);
        EXPECT_EQ(QFile(copy).size(), predicted);
        const ReadBack back = ReadPicture(copy);
        EXPECT_EQ(back.width, 320);
        EXPECT_EQ(back.height, 240);
        QFile::remove(copy);
    }
}
