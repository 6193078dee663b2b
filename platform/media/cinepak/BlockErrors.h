// A block's squared error against what would code it, over the block's four 2x2 vectors: after
// the nearest-entry search, the encoder's busiest loop. Compiled for each instruction set like
// the search, with the same integers on every one.
#pragma once

#include "platform/media/cinepak/VectorTypes.h"

#include <cstddef>
#include <cstdint>

namespace platform::media::cinepak {

// Each entry of a V1 codebook as a block shows it: each of the entry's four luma values over
// one 2x2 vector, with the entry's chroma.
struct V1Blocks {
    Vec6 block[kCodebookSize][4];
    void Build(const Vec6* entries);
};

// For each block b below count, the squared distance of its four vectors a[4b .. 4b + 3] from
// those of other: out[b].
void BlockDistances(const Vec6* a, const Vec6* other, size_t count, int32_t* out);

// For each listed block b, its error when coded with V1 entry index[b]: out[b]. With
// keepMissing, a block whose out[b] is negative (no entry found) keeps it.
void V1Distances(const Vec6* input, const uint32_t* blocks, size_t count, const uint8_t* index,
                 const V1Blocks& book, int32_t* out, bool keepMissing);

} // namespace platform::media::cinepak
