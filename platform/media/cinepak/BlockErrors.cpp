// Compiled once per instruction set (Highway's foreach_target); the portable fallback adds the
// squares one by one. The file includes itself from its own folder.
#define HWY_COMPILE_ALL_ATTAINABLE
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "BlockErrors.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "platform/media/cinepak/BlockErrors.h"

HWY_BEFORE_NAMESPACE();
namespace platform::media::cinepak {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

static_assert(sizeof(Vec6) == 6 * sizeof(int16_t), "a block's four vectors are 24 samples");

// The squared distance of the 24 samples of two blocks.
HWY_INLINE int32_t Distance24(const int16_t* a, const int16_t* b) {
#if HWY_TARGET == HWY_SCALAR
    int32_t sum = 0;
    for (int i = 0; i < 24; ++i) {
        const int32_t d = a[i] - b[i];
        sum += d * d;
    }
    return sum;
#else
    // Three rounds of eight 16-bit differences (at most 510 apart), squared and added in
    // pairs into 32-bit lanes.
    const hn::FixedTag<int16_t, 8> d16;
    const hn::FixedTag<int32_t, 4> d32;
    auto sum0 = hn::Zero(d32);
    auto sum1 = hn::Zero(d32);
    for (int i = 0; i < 24; i += 8) {
        const auto d = hn::Sub(hn::LoadU(d16, a + i), hn::LoadU(d16, b + i));
        sum0 = hn::ReorderWidenMulAccumulate(d32, d, d, sum0, sum1);
    }
    return hn::GetLane(hn::SumOfLanes(d32, hn::Add(sum0, sum1)));
#endif
}

void BlockDistancesKernel(const Vec6* a, const Vec6* other, size_t count, int32_t* out) {
    for (size_t b = 0; b < count; ++b)
        out[b] = Distance24(reinterpret_cast<const int16_t*>(a + b * 4),
                            reinterpret_cast<const int16_t*>(other + b * 4));
}

void V1DistancesKernel(const Vec6* input, const uint32_t* blocks, size_t count,
                       const uint8_t* index, const V1Blocks& book, int32_t* out, bool keepMissing) {
    for (size_t i = 0; i < count; ++i) {
        const uint32_t b = blocks[i];
        if (keepMissing && out[b] < 0)
            continue;
        out[b] = Distance24(reinterpret_cast<const int16_t*>(input + b * 4),
                            reinterpret_cast<const int16_t*>(book.block[index[b]]));
    }
}

} // namespace HWY_NAMESPACE
} // namespace platform::media::cinepak
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace platform::media::cinepak {

HWY_EXPORT(BlockDistancesKernel);
HWY_EXPORT(V1DistancesKernel);

void V1Blocks::Build(const Vec6* entries) {
    for (int e = 0; e < kCodebookSize; ++e) {
        const Vec6& v = entries[e];
        for (int k = 0; k < 4; ++k)
            block[e][k] = Vec6{{v.c[k], v.c[k], v.c[k], v.c[k], v.c[4], v.c[5]}};
    }
}

void BlockDistances(const Vec6* a, const Vec6* other, size_t count, int32_t* out) {
    HWY_DYNAMIC_DISPATCH(BlockDistancesKernel)(a, other, count, out);
}

void V1Distances(const Vec6* input, const uint32_t* blocks, size_t count, const uint8_t* index,
                 const V1Blocks& book, int32_t* out, bool keepMissing) {
    HWY_DYNAMIC_DISPATCH(V1DistancesKernel)(input, blocks, count, index, book, out, keepMissing);
}

} // namespace platform::media::cinepak
#endif // HWY_ONCE
