// The order the pool takes photos in comes from each photo's estimated time: these pairs, timed
// alone on one core (files of the benchmark's varied set), must come out longer first.
#include "photo/PhotoWorkload.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Photo {
    const char* name;
    int width;
    int height;
    int64_t fileBytes;
};

struct Pair {
    Photo longer;  // its time alone
    Photo shorter; // and this one's, in the comment
};

constexpr int64_t kMB = 1 << 20;

// Times measured for the shrink into 1024 x 768.
const Pair kPairs[] = {
    // 0.22 s against 0.18 s: a JPEG shrunk on load still reads every coded byte.
    {{"big.jpg", 6000, 4000, 12 * kMB}, {"mid.jpg", 4000, 3000, 6 * kMB}},
    // 0.34 s against 0.12 s: the same pixels, a file of finer detail.
    {{"detail.jpg", 6000, 4000, 32 * kMB}, {"smooth.jpg", 6000, 4000, 3 * kMB}},
    // 0.24 s against 0.14 s: a TIFF is unpacked whole.
    {{"strips.tif", 3000, 2000, 18 * kMB}, {"camera.jpg", 6000, 4000, 3 * kMB}},
    // 0.44 s against 0.34 s: a PNG is inflated twice and filtered.
    {{"scan.png", 4000, 3000, 7 * kMB}, {"text.jpg", 6000, 4000, 32 * kMB}},
    // 0.13 s against 0.03 s: a bitmap is only copied.
    {{"phone.jpg", 4000, 3000, 1 * kMB}, {"plain.bmp", 3000, 2000, 18 * kMB}},
};

QString MakeFileOfSize(const QString& path, int64_t bytes) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_TRUE(file.resize(bytes));
    return path;
}

} // namespace

TEST(PhotoWorkloadTest, LongerPhotosAreEstimatedLonger) {
    QTemporaryDir dir;
    for (const Pair& pair : kPairs) {
        SCOPED_TRACE(std::string(pair.longer.name) + " before " + pair.shorter.name);
        auto estimate = [&](const Photo& photo) {
            const QString path = MakeFileOfSize(dir.filePath(photo.name), photo.fileBytes);
            return EstimateWorkload(path, photo.width, photo.height, 1024, 768).nCost;
        };
        EXPECT_GT(estimate(pair.longer), estimate(pair.shorter));
    }
}
