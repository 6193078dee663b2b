#include "photo/PhotoWorkload.h"

#include "platform/base/FileStatus.h"
#include "platform/base/PathText.h"

#include <algorithm>

namespace {

// Held per photo (measured alone, for pictures 1200 to 6000 pixels wide: 15 to 37 MB): rows of
// three bytes a pixel across the longer side of the picture as it is decoded, for the decoder's,
// the resizer's and vips' threads' buffers, and a part that does not grow with the size.
constexpr int64_t kRowsHeld = 2560;
constexpr int64_t kBytesPerPixel = 3;
constexpr int64_t kFixedBytesHeld = 8LL << 20;

enum class Kind { Jpeg, Png, Tiff, Bmp, Other };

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
    return Kind::Other;
}

// A JPEG is decoded at 1/2, 1/4 or 1/8 of its size when the target leaves at least a further
// factor of two for the resize proper (the imaging library's rule); other formats are decoded
// whole.
int DecodeShrink(Kind kind, int width, int height, int targetWidth, int targetHeight) {
    if (kind != Kind::Jpeg)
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
    PhotoWorkload workload;
    workload.nHeldBytes = kFixedBytesHeld + longer * kBytesPerPixel * kRowsHeld;
    workload.nCost = Microseconds(kind, std::max<int64_t>(platform::RegularFileSize(path), 0),
                                  int64_t{width} * height);
    return workload;
}
