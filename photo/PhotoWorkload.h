// What resizing one photo costs while it is at work: the memory it holds and the time it takes,
// both estimated from its size, its file, its target and its kind, before any pixel is read.
#pragma once

#include <QString>
#include <cstdint>

// What the photos decoded at once may hold, counted in their workloads' held bytes: in the
// send's pool, and in the options dialog's trials before it (the send stops them first).
inline constexpr int64_t kPhotoMemoryBudget = 300LL << 20;

struct PhotoWorkload {
    int64_t nHeldBytes = 0; // memory its decode and resize hold
    int64_t nCost = 0;      // its time alone on one core, in microseconds
};

PhotoWorkload EstimateWorkload(const QString& path, int width, int height, int targetWidth,
                               int targetHeight);
