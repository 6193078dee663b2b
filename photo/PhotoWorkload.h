// What resizing one photo costs while it is at work: the memory it holds and the time it takes,
// both estimated from its size, its file, its target and its kind, before any pixel is read.
#pragma once

#include <QString>
#include <cstdint>

// What the photos decoded at once may hold, counted in their workloads' held bytes: in the
// send's pool, and in the options dialog's trials before it (the send stops them first).
inline constexpr int64_t kPhotoMemoryBudget = 300LL << 20;

// Each thread allocates from a heap arena of its own, and the C library keeps what a photo freed
// there for that thread's next one. After a photo that held this much what the arenas keep is
// given back, so the memory held follows the photos at work rather than every thread's largest
// one; after a smaller one it stays (giving back costs the kernel a flush of every core's
// address cache, a large share of the time on small photos).
inline constexpr int64_t kGiveBackAfterHeldBytes = 24LL << 20;

struct PhotoWorkload {
    int64_t nHeldBytes = 0;          // memory its decode and resize hold
    int64_t nHeldBytesOneThread = 0; // the same with one thread a picture
    int64_t nCost = 0;               // its time alone on one core, in microseconds
};

PhotoWorkload EstimateWorkload(const QString& path, int width, int height, int targetWidth,
                               int targetHeight);
