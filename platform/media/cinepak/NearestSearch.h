// Nearest-entry search over a codebook, the encoder's hot loop. The entries are sorted by luma
// sum so that a search can stop once the sum difference alone rules out every entry left:
// four luma differences with sum D have squares adding up to at least D*D/4.
#pragma once

#include "platform/media/cinepak/VectorTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::media::cinepak {

// A codebook laid out for the search. Entries are evaluated in fixed chunks whatever the SIMD
// width, and ties go to the lowest sorted position, so every instruction set finds the same
// entry.
class SearchBook {
public:
    static constexpr int kChunk = 16;

    // The listed entries of a codebook (their indices into it, each below kCodebookSize).
    void Build(const Vec6* entries, const uint8_t* indices, int count);
    int Count() const { return m_nCount; }

    // For each query, the codebook index of its nearest entry and the squared distance.
    // The book must not be empty.
    void FindNearest(const Vec6* queries, size_t count, uint8_t* index, int32_t* distance) const;

    // The search's storage, read by the per-target kernels.
    int m_nCount = 0;
    int m_nChunks = 0;
    alignas(64) int32_t m_comp[6][kCodebookSize];
    int32_t m_lumaSum[kCodebookSize];
    uint8_t m_index[kCodebookSize];
    // For every possible luma sum, the first sorted position whose sum is not below it.
    static constexpr int kLumaSums = 4 * 255 + 1;
    uint8_t m_firstAtLeast[kLumaSums];
};

// Vectors laid out for LowerNearest: each component in its own array, padded with zeros to a
// multiple of SearchBook::kChunk.
struct SpreadPool {
    size_t count = 0;
    size_t padded = 0;
    std::vector<int32_t> comp[6];

    void Assign(const std::vector<Vec6>& vectors);
};

// Lowers each pooled vector's nearest[i] to its squared distance from entry where that is
// smaller, and returns the sum of nearest[] over the pool. nearest has the padded length, with 0
// beyond the count.
int64_t LowerNearest(const SpreadPool& pool, const Vec6& entry, int32_t* nearest);

// The name of the instruction set the search runs on now ("AVX2", "EMU128", ...).
const char* SearchTargetName();

} // namespace platform::media::cinepak
