// Many objects resizing on many threads at once, each building, using and dropping its own
// pipeline: the vectorised resamplers' code is made and freed all the while, which must never
// crash.
#include "photo/PhotoLibrary.h"
#include "tests/pixkit/TestPictures.h"

#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

TEST(ConcurrentResizeTest, PipelinesBuiltUsedAndDroppedOnManyThreadsAtOnce) {
    QTemporaryDir dir;
    const QString jpeg = dir.filePath("small.jpg");
    const QString png = dir.filePath("small.png");
    pixkit_testing::WriteNoise(jpeg, 400, 300);
    pixkit_testing::WriteNoise(png, 300, 200);
    constexpr int kThreads = 16;
    constexpr int kRounds = 150;
    std::atomic<int> sized{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                ZQPhotoBasic photo;
                const QString& source = (t + round) % 2 ? jpeg : png;
                // Sizes that differ by thread and round, so that every pipeline has resamplers
                // of its own.
                const int width = 40 + (t * 13 + round * 7) % 120;
                if (photo.Load(LibraryPath(source)) &&
                    photo.Resize(width, width * 2 / 3, QUALITY_HIGH, 1, 0) &&
                    photo.EncodedSize(LibraryPath(dir.filePath("copy.jpg")), 90) > 0)
                    ++sized;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(sized.load(), kThreads * kRounds);
}
