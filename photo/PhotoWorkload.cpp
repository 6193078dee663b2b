#include "photo/PhotoWorkload.h"

#include <QFileInfo>
#include <algorithm>

namespace {

// Held per photo (measured alone, for pictures 1200 to 6000 pixels wide: 15 to 37 MB): rows of
// three bytes a pixel across the longer side of the picture as it is decoded, for the decoder's,
// the resizer's and vips' threads' buffers, and a part that does not grow with the size.
constexpr int64_t kRowsHeld = 2560;
constexpr int64_t kBytesPerPixel = 3;
constexpr int64_t kFixedBytesHeld = 8LL << 20;

// A JPEG is decoded at 1/2, 1/4 or 1/8 of its size when the target leaves at least a further
// factor of two for the resize proper (the imaging library's rule); other formats are decoded
// whole.
int DecodeShrink(const QString& path, int width, int height, int targetWidth, int targetHeight) {
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext != "jpg" && ext != "jpeg" && ext != "jpe")
        return 1;
    const double ratio = std::min(static_cast<double>(width) / std::max(targetWidth, 1),
                                  static_cast<double>(height) / std::max(targetHeight, 1));
    return ratio >= 16 ? 8 : ratio >= 8 ? 4 : ratio >= 4 ? 2 : 1;
}

} // namespace

PhotoWorkload EstimateWorkload(const QString& path, int width, int height, int targetWidth,
                               int targetHeight) {
    const int shrink = DecodeShrink(path, width, height, targetWidth, targetHeight);
    const int64_t longer = (std::max(width, height) + shrink - 1) / shrink;
    const int64_t pixels = (int64_t{width} / shrink) * (int64_t{height} / shrink);
    const bool png = QFileInfo(path).suffix().compare("png", Qt::CaseInsensitive) == 0;
    PhotoWorkload workload;
    workload.nHeldBytes = kFixedBytesHeld + longer * kBytesPerPixel * kRowsHeld;
    // A PNG's data is inflated twice: once to check it is whole, once to decode it.
    workload.nCost = pixels * (png ? 2 : 1);
    return workload;
}
