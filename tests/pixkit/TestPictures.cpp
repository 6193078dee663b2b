/*
 * Makes the picture and video files that tests load, and measures picture files once they are
 * written. The writers build a libvips pipeline, tag it as sRGB and save it, while the hand-built
 * PNG and run-length bitmaps come back as bytes and touch no file. The readers open a file afresh
 * and report its size, band means or metadata. Bitmaps take a detour in both directions: the vips
 * command line tool converts them to or from a PNG beside them. Whatever uses libvips in this
 * process starts it first through StartVips, directly or by way of Solid or CameraScene.
 */
#include "tests/pixkit/TestPictures.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <vector>
#include <vips/vips8>

using vips::VImage;

namespace pixkit_testing {

namespace {

void StartVips() {
    // The static is initialised on the first call, so libvips starts once however many helpers ask
    // for it.
    static const bool started = VIPS_INIT("pixkit-tests") == 0;
    (void)started;
}

VImage Solid(int width, int height, Rgb colour) {
    StartVips();
    // The black image is all zeros, so linear gives 0 * 1 + colour in each band: {200, 100, 50}
    // becomes that very pixel everywhere. The result is floating point, hence the cast back to 8
    // bits; the copy changes the colour space tag and leaves the pixels alone.
    return VImage::black(width, height, VImage::option()->set("bands", 3))
        .linear({1.0, 1.0, 1.0}, {colour.r, colour.g, colour.b})
        .cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

std::string Native(const QString& path) {
    // Creates the parent directory as a side effect, so writers can name a path in a folder that
    // does not exist yet. The readers call QFile::encodeName themselves and create nothing.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return QFile::encodeName(path).toStdString();
}

// The CRC-32 that PNG chunks end with, worked out bit by bit without a table.
uint32_t Crc32(const QByteArray& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= static_cast<uint8_t>(c);
        // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is mixed in for set bits without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// PNG stores its integers high byte first: 0x0102 is appended as 00 00 01 02.
void AppendBigEndian(QByteArray& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(static_cast<char>((value >> shift) & 0xFF));
}

// BMP stores its integers low byte first: 2835, or 0x0B13, is appended as 13 0B 00 00. Pass 2 for
// the header's 16-bit fields; a wrong width shifts every field after it.
void AppendLittleEndian(QByteArray& out, uint32_t value, int bytes = 4) {
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// File and info headers of an 8-bit run-length coded bitmap with the given palette, then data.
QByteArray Rle8File(int width, int height, const std::vector<Rgb>& palette,
                    const QByteArray& data) {
    // Where the run data starts: a palette of three colours puts it at 14 + 40 + 12 = 66.
    const uint32_t offset = 14 + 40 + 4 * static_cast<uint32_t>(palette.size());
    QByteArray bmp("BM");
    AppendLittleEndian(bmp, offset + static_cast<uint32_t>(data.size()));
    AppendLittleEndian(bmp, 0);
    AppendLittleEndian(bmp, offset);
    AppendLittleEndian(bmp, 40);
    AppendLittleEndian(bmp, static_cast<uint32_t>(width));
    // A positive height means that rows are stored from the bottom up, which Rle8Bitmap relies on
    // when it orders its colours.
    AppendLittleEndian(bmp, static_cast<uint32_t>(height));
    AppendLittleEndian(bmp, 1, 2);
    AppendLittleEndian(bmp, 8, 2);
    AppendLittleEndian(bmp, 1); // BI_RLE8
    AppendLittleEndian(bmp, static_cast<uint32_t>(data.size()));
    AppendLittleEndian(bmp, 2835);
    AppendLittleEndian(bmp, 2835);
    AppendLittleEndian(bmp, static_cast<uint32_t>(palette.size()));
    AppendLittleEndian(bmp, 0);
    // A palette entry is blue, green, red and a zero byte, the reverse of the order in Rgb.
    for (const Rgb& c : palette) {
        bmp.append(static_cast<char>(static_cast<uint8_t>(c.b)));
        bmp.append(static_cast<char>(static_cast<uint8_t>(c.g)));
        bmp.append(static_cast<char>(static_cast<uint8_t>(c.r)));
        bmp.append('\0');
    }
    return bmp + data;
}

bool IsBitmap(const QString& path) {
    return path.endsWith(QStringLiteral(".bmp"), Qt::CaseInsensitive);
}

// The library under test refuses ImageMagick in its process; bitmaps are written and read by
// ImageMagick in a program of its own, through a PNG.
QString PngBeside(const QString& path) {
    // The suffix is added to the whole name, so copy.bmp goes through copy.bmp.via.png and cannot
    // overwrite a copy.png in the same folder.
    return path + QStringLiteral(".via.png");
}

// A photograph's look: soft light across the frame, broad waves of colour, hard edges of things
// and a sensor's fine grain; variant moves the waves and edges.
VImage CameraScene(int width, int height, int variant) {
    StartVips();
    const VImage xy = VImage::xyz(width, height);
    const VImage x = xy[0];
    const VImage y = xy[1];
    const double f = 1.0 + 0.37 * variant;
    // Brightens from 0 at the top left to just under 70 + 50 = 120 at the bottom right, whatever
    // the size.
    const VImage light = x * (70.0 / width) + y * (50.0 / height);
    // The sine and cosine of libvips take degrees, so with variant 0 the first wave repeats about
    // every 360 / 1.7 = 212 pixels across.
    const VImage waves = (x * (1.7 * f)).sin() * 28 + (y * (1.1 * f) + x * 0.4).cos() * 22;
    // A comparison yields 255 where it holds and 0 elsewhere; dividing by 255 makes it a 0 or 1
    // mask to scale. Variant 0 puts the vertical edge at 30% of the width, variant 1 at 40%.
    const VImage edges =
        (x > width * (0.3 + 0.1 * variant)) / 255 * 45 + (y > height * 0.6) / 255 * 30;
    // Called once per band, so that red, green and blue each get their own noise.
    const auto grain = [&] {
        return VImage::gaussnoise(width, height,
                                  VImage::option()->set("mean", 0.0)->set("sigma", 4.0));
    };
    const VImage r = light + waves + edges + grain() + 70;
    const VImage g = light * 0.8 - waves * 0.6 + edges + grain() + 90;
    const VImage b = light * 0.5 + waves * 0.3 - edges + grain() + 110;
    // The sums can leave the 8-bit range, red reaching about 120 + 50 + 75 + 70 = 315 before
    // grain; the cast clips them to 0 to 255.
    return r.bandjoin({g, b})
        .cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// How a camera or phone saves its photos in each format: JPEG and the phone formats lossy at a
// camera's quality, the rest without loss.
std::string CameraSaveOptions(const QString& path) {
    // The result is appended to the file name, where libvips reads a bracketed suffix as saver
    // options. Lower-casing lets .JPG match too.
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == "jpg" || ext == "jpeg")
        return "[Q=92]";
    if (ext == "avif")
        return "[Q=80]";
    if (ext == "webp")
        return "[Q=85]";
    if (ext == "tif" || ext == "tiff")
        return "[compression=deflate,predictor=horizontal]";
    // Other formats, PNG among them, get no suffix and so the saver's defaults.
    return {};
}

} // namespace

void WritePicture(const QString& path, int width, int height, Rgb colour) {
    if (IsBitmap(path)) {
        const QString png = PngBeside(path);
        Solid(width, height, colour).write_to_file(Native(png).c_str());
        testing_support::RunProgram("vips", {"copy", png, path});
        QFile::remove(png);
        return;
    }
    Solid(width, height, colour).write_to_file(Native(path).c_str());
}

void WriteNoise(const QString& path, int width, int height) {
    StartVips();
    // Bands with different means give the noise a colour cast; with a sigma of 50 some values fall
    // outside 0 to 255 and are clipped by the cast below.
    auto band = [width, height](double mean) {
        return VImage::gaussnoise(width, height,
                                  VImage::option()->set("mean", mean)->set("sigma", 50.0));
    };
    const VImage noise =
        band(100)
            .bandjoin({band(128), band(150)})
            .cast(VIPS_FORMAT_UCHAR)
            .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    const QString target = IsBitmap(path) ? PngBeside(path) : path;
    noise.write_to_file(Native(target).c_str());
    // The names differ for a bitmap alone, so this also tells whether the PNG still has to be
    // converted and removed.
    if (target != path) {
        testing_support::RunProgram("vips", {"copy", target, path});
        QFile::remove(target);
    }
}

void WriteCameraPhoto(const QString& path, int width, int height, int variant) {
    const VImage scene = CameraScene(width, height, variant);
    if (IsBitmap(path)) {
        const QString png = PngBeside(path);
        scene.write_to_file(Native(png).c_str());
        testing_support::RunProgram("vips", {"copy", png, path});
        QFile::remove(png);
        return;
    }
    scene.write_to_file((Native(path) + CameraSaveOptions(path)).c_str());
}

// Width and height are those of the stored pixels. Orientation 6 asks for a quarter turn
// clockwise, so 400x300 is shown as 300x400 and the white top-left quarter appears at the top
// right.
void WriteTurnedJpeg(const QString& path, int width, int height) {
    VImage image =
        Solid(width, height, {}).insert(Solid(width / 2, height / 2, {255, 255, 255}), 0, 0);
    // Metadata is set on a private copy, because the image a libvips operation returns may be
    // shared.
    image = image.copy();
    image.set(VIPS_META_ORIENTATION, 6);
    image.jpegsave(Native(path).c_str());
}

void WriteJpegWithMetadata(const QString& path, int width, int height,
                           const std::string& captureDate) {
    // The transform attaches the sRGB profile it converts to, which is how the saved file comes to
    // carry an ICC profile.
    VImage image = Solid(width, height, {90, 120, 150}).icc_transform("srgb");
    image = image.copy();
    image.set("exif-ifd2-DateTimeOriginal", captureDate.c_str());
    image.jpegsave(Native(path).c_str());
}

void WritePictureWithLocation(const QString& path, int width, int height,
                              const std::string& captureDate) {
    VImage image = Solid(width, height, {40, 160, 90}).copy();
    image.set("exif-ifd0-Make", "Ostrelcam");
    image.set("exif-ifd0-Model", "M1");
    image.set("exif-ifd0-Orientation", "1");
    image.set("exif-ifd2-DateTimeOriginal", captureDate.c_str());
    image.set("exif-ifd3-GPSLatitudeRef", "N");
    // Degrees, minutes and seconds as fractions: 48 degrees 8 minutes 30 seconds is the 48,8.5N of
    // the XMP below, and 34 minutes 12 seconds is its 34.2. Change both together.
    image.set("exif-ifd3-GPSLatitude", "48/1 8/1 30/1");
    image.set("exif-ifd3-GPSLongitudeRef", "E");
    image.set("exif-ifd3-GPSLongitude", "11/1 34/1 12/1");
    image.set("exif-ifd3-GPSAltitude", "520/1");
    // The place is spelt in several XML forms: attributes in double and single quotes, elements, a
    // nested resource and an empty element. The CreatorTool attribute among them is not a
    // location.
    const std::string xmp =
        R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>)"
        R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF )"
        R"(xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
        R"(<rdf:Description rdf:about="" xmlns:exif="http://ns.adobe.com/exif/1.0/" )"
        R"(xmlns:xmp="http://ns.adobe.com/xap/1.0/" )"
        R"(xmlns:photoshop="http://ns.adobe.com/photoshop/1.0/" )"
        R"(xmlns:Iptc4xmpExt="http://iptc.org/std/Iptc4xmpExt/2008-02-29/" )"
        R"(xmlns:exifEX="http://cipa.jp/exif/1.0/" exifEX:GPSHPositioningError="5/1" )"
        R"(exif:GPSLatitude="48,8.5N" exif:GPSLongitude='11,34.2E' xmp:CreatorTool="Ostrel test">)"
        R"(<exif:GPSAltitude>520/1</exif:GPSAltitude><photoshop:City>Munich</photoshop:City>)"
        R"(<Iptc4xmpExt:LocationShown><rdf:Bag><rdf:li rdf:parseType="Resource">)"
        R"(<Iptc4xmpExt:City>Munich</Iptc4xmpExt:City></rdf:li></rdf:Bag>)"
        R"(</Iptc4xmpExt:LocationShown><exif:GPSVersionID/>)"
        R"(</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end="w"?>)";
    // The image takes its own copy of the bytes, so it does not depend on the local string.
    vips_image_set_blob_copy(image.get_image(), "xmp-data", xmp.data(), xmp.size());
    image.write_to_file(Native(path).c_str());
}

QStringList MetadataFields(const QString& path, const QString& prefix) {
    StartVips();
    QStringList names;
    const VImage image = VImage::new_from_file(QFile::encodeName(path).constData());
    gchar** fields = vips_image_get_fields(image.get_image());
    for (gchar** field = fields; *field; ++field) {
        const QString name = QString::fromUtf8(*field);
        if (name.startsWith(prefix))
            names.append(name);
    }
    // Frees the array and its names, which is possible here because each match was already copied
    // into a QString.
    g_strfreev(fields);
    return names;
}

std::string MetadataValue(const QString& path, const std::string& field) {
    StartVips();
    const VImage image = VImage::new_from_file(QFile::encodeName(path).constData());
    // An absent field gives an empty string; asking for its value without this check would throw.
    if (!image.get_typeof(field.c_str()))
        return {};
    const std::string value = image.get_string(field.c_str());
    // libvips appends a description in brackets to an EXIF value, such as "Ostrelcam (Ostrelcam,
    // ASCII, ...)"; the cut leaves the value alone. Without a bracket, find returns npos and the
    // whole text is kept.
    return value.substr(0, value.find(" ("));
}

std::string XmpPacket(const QString& path) {
    StartVips();
    const VImage image = VImage::new_from_file(QFile::encodeName(path).constData());
    if (!image.get_typeof("xmp-data"))
        return {};
    size_t length = 0;
    const void* data = image.get_blob("xmp-data", &length);
    // The blob belongs to the image, which goes away on return, so its bytes are copied out by
    // length.
    return std::string(static_cast<const char*>(data), length);
}

// Width and height reach the header alone and the data chunk is fixed, so the file is 8 + 25 + 21
// + 12 = 66 bytes whatever size it claims.
QByteArray PngClaiming(int width, int height) {
    QByteArray png("\x89PNG\r\n\x1A\n", 8);
    auto chunk = [&png](const char* type, const QByteArray& data) {
        AppendBigEndian(png, static_cast<uint32_t>(data.size()));
        // The checksum covers the type and the data, while the length written before it counts the
        // data alone.
        const QByteArray body = QByteArray(type) + data;
        png += body;
        AppendBigEndian(png, Crc32(body));
    };
    QByteArray ihdr;
    AppendBigEndian(ihdr, static_cast<uint32_t>(width));
    AppendBigEndian(ihdr, static_cast<uint32_t>(height));
    ihdr.append("\x08\x02\x00\x00\x00", 5); // 8-bit RGB, deflate, no filter, no interlace
    chunk("IHDR", ihdr);
    chunk("IDAT", QByteArray("\x78\x9C\x63\x00\x00\x00\x01\x00\x01", 9));
    chunk("IEND", {});
    return png;
}

QByteArray Rle8Bitmap(int width, int height, Rgb top, Rgb bottom) {
    QByteArray data;
    for (int row = 0; row < height; ++row) { // stored from the bottom row up
        // Palette entry 2 is the bottom colour and 1 the top; entry 0 is not drawn. With an odd
        // height the top gets the extra row: of 5 rows, 2 are bottom and 3 are top.
        const char index = row < height / 2 ? 2 : 1;
        // A run's length is one byte, so long rows are split: 600 pixels become runs of 255, 255
        // and 90.
        for (int left = width; left > 0; left -= 255) {
            data.append(static_cast<char>(std::min(left, 255)));
            data.append(index);
        }
        data.append("\0\0", 2); // end of line
    }
    data.append("\0\1", 2); // end of bitmap
    return Rle8File(width, height, {{}, top, bottom}, data);
}

QByteArray EmptyRle8Bitmap(int width, int height, Rgb background) {
    // The data is just the end marker, so no run draws a pixel, and the file is 14 + 40 + 4 + 2 =
    // 60 bytes at any claimed size.
    return Rle8File(width, height, {background}, QByteArray("\0\1", 2));
}

bool WriteAvi(const QString& path, const QStringList& encoderArguments) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QStringList arguments{"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10",
                          "-t", "0.2"};
    // ffmpeg applies options to the next file named, so the encoder's must stand after the input
    // and before the output path.
    arguments += encoderArguments;
    arguments << path;
    return testing_support::RunProgram("ffmpeg", arguments) == 0;
}

ReadBack ReadPicture(const QString& path) {
    StartVips();
    ReadBack back;
    QString readable = path;
    if (IsBitmap(path)) {
        readable = PngBeside(path);
        // Clears a PNG left by an earlier read, so that a failed conversion cannot be answered
        // with old pixels.
        QFile::remove(readable);
        QByteArray loader;
        if (testing_support::RunProgram("vips", {"copy", path, readable}) != 0 ||
            testing_support::RunProgram("vipsheader", {"-f", "vips-loader", path}, &loader) != 0)
            return back;
        back.loader = loader.trimmed().toStdString();
    }
    try {
        VImage image = VImage::new_from_file(QFile::encodeName(readable).constData());
        back.width = image.width();
        back.height = image.height();
        back.bands = image.bands();
        if (back.loader.empty())
            back.loader = image.get_string(VIPS_META_LOADER);
        if (image.bands() >= 3) {
            // Averaging decodes the pixels, so a file with a good header and broken data can still
            // fail here.
            back.mean = {image.extract_band(0).avg(), image.extract_band(1).avg(),
                         image.extract_band(2).avg()};
        }
        if (image.get_typeof("exif-ifd2-DateTimeOriginal")) {
            const std::string value = image.get_string("exif-ifd2-DateTimeOriginal");
            back.captureDate = value.substr(0, value.find(" ("));
        }
        if (image.get_typeof(VIPS_META_ICC_NAME))
            image.get_blob(VIPS_META_ICC_NAME, &back.profileBytes);
        // Set last, so an exception in any step above skips it.
        back.ok = true;
    } catch (const vips::VError&) {
        // Empties the libvips error buffer, which would otherwise carry this message into a later
        // error.
        vips_error_clear();
    }
    return back;
}

double MeanOfArea(const QString& path, int left, int top, int width, int height) {
    StartVips();
    QString readable = path;
    if (IsBitmap(path)) {
        readable = PngBeside(path);
        QFile::remove(readable);
        testing_support::RunProgram("vips", {"copy", path, readable});
    }
    // The area is in stored pixels, with no orientation applied, and must lie inside the picture
    // or libvips throws. The mean is of the first band, red in a colour picture.
    return VImage::new_from_file(QFile::encodeName(readable).constData())
        .extract_area(left, top, width, height)
        .extract_band(0)
        .avg();
}

} // namespace pixkit_testing
