// The order the pool takes photos in comes from each photo's estimated time: these pairs, timed
// alone on one core (files of the benchmark's varied set), must come out longer first. What it
// lets run at once comes from each photo's estimated memory, checked against what a copy holds.
#include "photo/PhotoWorkload.h"
#include "photo/FitIntoBox.h"
#include "photo/PhotoCopy.h"
#include "platform/base/FreedMemory.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <malloc.h>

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

// Under the address sanitizer memory is the sanitizer's (it holds freed blocks back on purpose).
#if !defined(__SANITIZE_ADDRESS__)
namespace {

// The largest resident set since the last reset, and the resident set now, in bytes.
int64_t StatusBytes(const char* field) {
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() >= 2 && words[0] == field)
            return words[1].toLongLong() * 1024;
    }
    return -1;
}

// Starts the largest resident set again from the present one.
bool ResetPeak() {
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    return file.open(QIODevice::WriteOnly) && file.write("5") == 1;
}

// A grainy picture of eight bits a sample, as a camera's, so that each coder has real detail to
// code. A bitmap is written by ImageMagick from a PPM: vips has no plain bitmap writer.
QString MakeGrainyPicture(const QString& path, int width, int height) {
    const QString grain = path + ".v", blurred = path + ".b.v", samples = path + ".u.v";
    const bool bitmap = path.endsWith(".bmp");
    const QString picture = bitmap ? path + ".ppm" : path + "[Q=85]";
    EXPECT_EQ(testing_support::RunProgram("vips", {"gaussnoise", grain, QString::number(width),
                                                   QString::number(height), "--mean", "128",
                                                   "--sigma", "40"}),
              0);
    EXPECT_EQ(testing_support::RunProgram("vips", {"gaussblur", grain, blurred, "0.8"}), 0);
    EXPECT_EQ(testing_support::RunProgram("vips", {"cast", blurred, samples, "uchar"}), 0);
    EXPECT_EQ(testing_support::RunProgram(
                  "vips", {"bandjoin", samples + " " + samples + " " + samples, picture}),
              0);
    if (bitmap) {
        EXPECT_EQ(testing_support::RunProgram("convert", {path + ".ppm", "BMP3:" + path}), 0);
        QFile::remove(path + ".ppm");
    }
    for (const QString& step : {grain, blurred, samples})
        QFile::remove(step);
    return path;
}

constexpr int kCopiesMeasured = 3;

// The most the resident set grew by while one copy was made, or -1 when no copy was made.
int64_t BytesHeldByCopy(const QString& path, const PhotoCopy& copy, const QString& copyPath) {
    malloc_trim(0);
    if (!ResetPeak())
        return -1;
    const int64_t before = StatusBytes("VmRSS:");
    const PhotoCopyResult made = MakePhotoCopy(path, copy, copyPath);
    const int64_t held = StatusBytes("VmHWM:") - before;
    QFile::remove(copyPath);
    return made.outcome == PhotoCopyOutcome::Made ? held : -1;
}

struct HeldCase {
    const char* name;
    int width;
    int height;
};

} // namespace

// What the pool lets run at once comes from each photo's share: a share below what its copy
// really holds lets the photos at work outgrow the pool's budget, one far above it keeps the
// pool's threads waiting. Measured here on this process, around the copy as the send makes it.
TEST(PhotoWorkloadTest, EachPhotosShareCoversWhatItsCopyHolds) {
    const HeldCase cases[] = {
        {"camera.jpg", 4000, 3000},  {"scan.png", 3000, 2000},   {"strips.tif", 3000, 2000},
        {"plain.bmp", 3000, 2000},   {"phone.heic", 2016, 1512}, {"small.heic", 1000, 750},
        {"phone.avif", 1200, 1600},  {"phone.webp", 2016, 1512}, {"small.webp", 1000, 750},
        {"camera.webp", 4096, 3072}, // decoded at half its size
    };
    platform::KeepLargeBlocksOutOfArenas(); // as every call of the module does
    QTemporaryDir dir;
    for (const HeldCase& held : cases) {
        SCOPED_TRACE(held.name);
        const QString path = MakeGrainyPicture(dir.filePath(held.name), held.width, held.height);
        const PhotoSize target = FitIntoBox(held.width, held.height, 1024, 768);
        const PhotoCopy copy = DescribePhotoCopy(PhotoCopyFileNames({path}).value(0), target.nWidth,
                                                 target.nHeight, true);
        const PhotoWorkload workload =
            EstimateWorkload(path, held.width, held.height, target.nWidth, target.nHeight);
        // With the library's own threads for each picture, as a photo alone is made, and with
        // one thread a picture, as the pool makes many at once.
        for (const bool oneThread : {false, true}) {
            SCOPED_TRACE(oneThread ? "one thread a picture" : "the library's threads");
            const int64_t share = oneThread ? workload.nHeldBytesOneThread : workload.nHeldBytes;
            const int threadsBefore = ZQGetPictureThreads();
            if (oneThread)
                ZQSetPictureThreads(1);
            // What a copy holds depends on how vips' threads happen to be scheduled: on a busy
            // machine a copy now and then holds far less than its picture needs (a 3000 x 2000
            // TIFF 8 MB, 25 to 32 MB as a rule). The most of a few copies is what it needs.
            int64_t mostHeld = 0;
            bool made = true;
            for (int repeat = 0; made && repeat < kCopiesMeasured; ++repeat) {
                const int64_t heldBytes =
                    BytesHeldByCopy(path, copy, dir.filePath("copy-" + copy.strFileName));
                made = heldBytes >= 0;
                mostHeld = std::max(mostHeld, heldBytes);
            }
            ZQSetPictureThreads(threadsBefore);
            ASSERT_TRUE(made);
            EXPECT_LE(mostHeld, share)
                << "held " << mostHeld / kMB << " MB, file " << QFile(path).size() / kMB << " MB";
            // A share far above what the copy holds keeps the pool's threads waiting for nothing.
            // The slack covers the part of a share that does not grow with the picture: a copy
            // made while the library's threads still keep the buffers of the one before it (a
            // bitmap read on one thread, in a fresh system) shows as little as 2 MB of growth.
            EXPECT_LE(share, 3 * mostHeld + 32 * kMB) << "held " << mostHeld / kMB << " MB";
        }
    }
}
#endif
