#pragma once
// Pictures and videos written at test time by libvips and ffmpeg, and what libvips reads back.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <string>

namespace pixkit_testing {

struct Rgb {
    double r = 0, g = 0, b = 0;
};

// A picture of one colour; the extension names the format (libvips' own savers, ImageMagick for
// .bmp). Folders on the way are created.
void WritePicture(const QString& path, int width, int height, Rgb colour = {});

// A picture of noise in three bands, which no coder can squeeze much; the extension names the
// format as for WritePicture.
void WriteNoise(const QString& path, int width, int height);

// A photograph as a camera or phone takes one: soft light, broad colour, hard edges and a
// sensor's grain (variant moves them), saved in the format the extension names as a camera
// saves it (JPEG at quality 92, AVIF 80, WebP 85, HEIC at the coder's own; TIFF compressed).
void WriteCameraPhoto(const QString& path, int width, int height, int variant);

// A JPEG of stored size width x height whose EXIF says the camera was turned by a quarter
// (orientation 6: displayed after a quarter turn clockwise). Its stored top-left quarter is
// white, the rest black, so where the white lands tells how the picture was turned.
void WriteTurnedJpeg(const QString& path, int width, int height);

// A JPEG carrying an EXIF capture date and an embedded sRGB profile.
void WriteJpegWithMetadata(const QString& path, int width, int height,
                           const std::string& captureDate);

// What a camera with a satellite receiver writes: EXIF camera (Make "Ostrelcam", Model "M1"),
// capture date, orientation 1 and a GPS directory (latitude, longitude, altitude), and an XMP
// packet with its location both as attributes and as elements (exif and exifEX GPS properties,
// photoshop City, an IPTC location shown) beside a creator tool "Ostrel test" that is no
// location. The extension names the format.
void WritePictureWithLocation(const QString& path, int width, int height,
                              const std::string& captureDate);

// The picture's metadata fields whose names begin with prefix ("exif-ifd3-" is the GPS
// directory), and the whole XMP packet (empty when it has none).
QStringList MetadataFields(const QString& path, const QString& prefix);
std::string MetadataValue(const QString& path, const std::string& field);
std::string XmpPacket(const QString& path);

// A PNG whose header claims width x height, followed by a token of compressed data (one byte)
// and its end: a header any decoder reads, pixels that are never there.
QByteArray PngClaiming(int width, int height);

// A run-length coded 8-bit bitmap of width x height (stored bottom-up, as the format has it):
// its top half is top, its bottom half bottom. Some hundred kilobytes even for 81 megapixels.
QByteArray Rle8Bitmap(int width, int height, Rgb top, Rgb bottom);

// A run-length coded 8-bit bitmap whose data is only its end-of-bitmap mark: every pixel is the
// first palette entry, background. A few dozen bytes for any size.
QByteArray EmptyRle8Bitmap(int width, int height, Rgb background);

// A 0.2 s AVI of 160x120 made by ffmpeg with the given encoder arguments ("-c:v", "mpeg4",
// "-vtag", "DX50"); answers whether ffmpeg succeeded.
bool WriteAvi(const QString& path, const QStringList& encoderArguments);

struct ReadBack {
    bool ok = false;
    int width = 0;
    int height = 0;
    std::string loader; // the libvips loader that read it
    int bands = 0;
    Rgb mean;                // mean of each colour band
    std::string captureDate; // EXIF DateTimeOriginal, its value only
    std::size_t profileBytes = 0;
};

// The file as libvips reads it, with its pixels decoded.
ReadBack ReadPicture(const QString& path);

// The mean of band 0 over a rectangle of the file's decoded pixels.
double MeanOfArea(const QString& path, int left, int top, int width, int height);

} // namespace pixkit_testing
