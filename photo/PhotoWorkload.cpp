#include "photo/PhotoWorkload.h"

#include "platform/base/FileStatus.h"
#include "platform/base/PathText.h"

#include <algorithm>
#include <optional>

namespace {

// Held per photo read row by row (JPEG, PNG, TIFF; measured alone, for pictures 1200 to 6000
// pixels wide: 15 to 52 MB): rows of three bytes a pixel across the longer side of the picture
// as it is decoded, for the decoder's, the resizer's and vips' threads' buffers, and a part that
// does not grow with the size. On a busy machine vips' threads are scheduled unevenly and hold
// more buffers at once: a 3000 x 2000 TIFF or PNG measured 21 to 34 MB, a 4000 x 3000 JPEG 29
// to 44 MB, so the fixed part leaves about a sixth over the highest measured.
constexpr int64_t kRowsHeld = 2560;
// A bitmap's own reader keeps only a few strips of rows (measured 5 to 19 MB for pictures 1000
// to 6000 pixels wide), so charging it the rows of the other decoders kept threads waiting.
constexpr int64_t kBitmapRowsHeld = 1280;
constexpr int64_t kBytesPerPixel = 3;
constexpr int64_t kFixedBytesHeld = 20LL << 20;
// With one thread a picture vips keeps fewer rows in its caches and threads' buffers: measured on
// a busy machine, a 4000 x 3000 JPEG 17 to 28 MB, a 3000 x 2000 PNG or TIFF 12 to 19 MB, a
// 3000 x 2000 bitmap 6 to 10 MB.
constexpr int64_t kRowsHeldOneThread = 1024;
constexpr int64_t kBitmapRowsHeldOneThread = 512;

enum class Kind { Jpeg, Png, Tiff, Bmp, Heif, Avif, WebP, Other };

Kind KindOf(const QString& path) {
    const QString ext = platform::ExtensionOf(path).mid(1).toLower();
    if (ext == "jpg" || ext == "jpeg" || ext == "jpe")
        return Kind::Jpeg;
    if (ext == "png")
        return Kind::Png;
    if (ext == "tif" || ext == "tiff")
        return Kind::Tiff;
    if (ext == "bmp")
        return Kind::Bmp;
    if (ext == "heic" || ext == "heif")
        return Kind::Heif;
    if (ext == "avif")
        return Kind::Avif;
    if (ext == "webp")
        return Kind::WebP;
    return Kind::Other;
}

// A HEIF, AVIF or WebP photo is decoded whole before any row is resized: its file, its coded
// planes, the decoder's picture and vips' copy of it are held at once. Measured alone, as the
// largest resident set of a process shrinking one photo into 1024 x 768 with large blocks given
// back on free (as every call has them), less that of one shrinking a 16 x 16 JPEG, for pictures
// of 0.3 to 24 megapixels: HEIF 3 to 133 MB (5.5 bytes a pixel), AVIF 3 to 157 MB (6.7), WebP 1
// to 215 MB (9, and 31 MB at 3 megapixels); a few MB more measured in a running host, and on a
// busy machine up to 38 MB for a 3-megapixel HEIF, 44 MB for a WebP and 27 MB for an AVIF of 1.9
// megapixels. Each charge is above every measurement by about a tenth.
// With one thread a picture the part that does not grow with the size is smaller: a 3-megapixel
// HEIF measured 18 to 27 MB, a WebP 29 to 31 MB, an AVIF of 1.9 megapixels 16 to 20 MB.
struct WholeDecode {
    int64_t nBytesPerPixel;
    int64_t nFixedBytes;
    int64_t nFixedBytesOneThread = 16LL << 20;
};

std::optional<WholeDecode> WholeDecodeOf(Kind kind) {
    switch (kind) {
    case Kind::Heif:
        return WholeDecode{6, 24LL << 20};
    case Kind::Avif:
        return WholeDecode{7, 20LL << 20};
    case Kind::WebP:
        return WholeDecode{10, 20LL << 20};
    default:
        return std::nullopt;
    }
}

// A JPEG or WebP is decoded at 1/2, 1/4 or 1/8 of its size when the target leaves at least a
// further factor of two for the resize proper (the imaging library's rule); other formats are
// decoded whole.
int DecodeShrink(Kind kind, int width, int height, int targetWidth, int targetHeight) {
    if (kind != Kind::Jpeg && kind != Kind::WebP)
        return 1;
    const double ratio = std::min(static_cast<double>(width) / std::max(targetWidth, 1),
                                  static_cast<double>(height) / std::max(targetHeight, 1));
    return ratio >= 16 ? 8 : ratio >= 8 ? 4 : ratio >= 4 ? 2 : 1;
}

// A photo's time in microseconds on one core, from its file's bytes and its pixels (fitted to
// photos of 1 to 24 megapixels, measured alone; within about 50 ms of each). A JPEG shrunk on
// load still reads every coded byte, so its file counts as much as its pixels; a PNG's data is
// inflated twice (once to check it is whole, once to decode it) and then filtered; TIFF strips
// are unpacked whole; a bitmap is only copied. The other formats (HEIF, WebP) decode whole at
// a cost of their own, counted like a PNG's.
int64_t Microseconds(Kind kind, int64_t fileBytes, int64_t pixels) {
    const double fileMB = static_cast<double>(fileBytes) / (1 << 20);
    const double megapixels = static_cast<double>(pixels) / 1e6;
    double micros = 0;
    switch (kind) {
    case Kind::Jpeg:
        micros = 30'000 + 8'000 * fileMB + 4'300 * megapixels;
        break;
    case Kind::Tiff:
        micros = 40'000 + 6'000 * fileMB + 10'000 * megapixels;
        break;
    case Kind::Bmp:
        micros = 10'000 + 3'000 * megapixels;
        break;
    case Kind::Png:
    case Kind::Heif:
    case Kind::Avif:
    case Kind::WebP:
    case Kind::Other:
        micros = 80'000 + 25'000 * fileMB + 25'000 * megapixels;
        break;
    }
    return static_cast<int64_t>(micros);
}

} // namespace

PhotoWorkload EstimateWorkload(const QString& path, int width, int height, int targetWidth,
                               int targetHeight) {
    const Kind kind = KindOf(path);
    const int shrink = DecodeShrink(kind, width, height, targetWidth, targetHeight);
    const int64_t longer = (std::max(width, height) + shrink - 1) / shrink;
    const int64_t pixels = int64_t{width} * height;
    PhotoWorkload workload;
    const std::optional<WholeDecode> whole = WholeDecodeOf(kind);
    const int64_t fileBytes = std::max<int64_t>(platform::RegularFileSize(path), 0);
    // A WebP decoded smaller holds the smaller picture's pixels (and its whole file).
    const int64_t decodedPixels = pixels / (int64_t{shrink} * shrink);
    const bool bitmap = kind == Kind::Bmp;
    if (whole) {
        const int64_t grown = whole->nBytesPerPixel * decodedPixels + fileBytes;
        workload.nHeldBytes = whole->nFixedBytes + grown;
        workload.nHeldBytesOneThread = whole->nFixedBytesOneThread + grown;
    } else {
        const int64_t row = longer * kBytesPerPixel;
        workload.nHeldBytes = kFixedBytesHeld + row * (bitmap ? kBitmapRowsHeld : kRowsHeld);
        workload.nHeldBytesOneThread =
            kFixedBytesHeld + row * (bitmap ? kBitmapRowsHeldOneThread : kRowsHeldOneThread);
    }
    workload.nCost = Microseconds(kind, fileBytes, pixels);
    return workload;
}
