// Compiled once per instruction set (Highway's foreach_target); the best one the CPU has is
// chosen at run time. The portable fallback is among them, and every target computes the same
// exact integer distances, so all give the same answers. The file includes itself from its own
// folder, which the engine's build has as a private include root.
#define HWY_COMPILE_ALL_ATTAINABLE
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "NearestSearch.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "platform/media/cinepak/NearestSearch.h"

#include <algorithm>
#include <climits>

HWY_BEFORE_NAMESPACE();
namespace platform::media::cinepak {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// Distances and sorted positions travel together as one key, distance << 8 | position, so
// that one minimum finds the nearest entry and breaks ties by position.
void FindNearestKernel(const SearchBook& book, const Vec6* queries, size_t count, uint8_t* index,
                       int32_t* distance) {
    // Lane counts must divide kChunk, so that a chunk is a whole number of vectors. The aligned
    // loads below rely on that and on m_comp's 64-byte alignment, since 16 values of 32 bits fill
    // 64 bytes.
    const hn::ScalableTag<int32_t> d;
    const int lanes = static_cast<int>(hn::Lanes(d));
    const auto iota = hn::Iota(d, 0);
    const int chunks = book.m_nChunks;
    for (size_t i = 0; i < count; ++i) {
        const Vec6& query = queries[i];
        const auto q0 = hn::Set(d, query.c[0]);
        const auto q1 = hn::Set(d, query.c[1]);
        const auto q2 = hn::Set(d, query.c[2]);
        const auto q3 = hn::Set(d, query.c[3]);
        const auto q4 = hn::Set(d, query.c[4]);
        const auto q5 = hn::Set(d, query.c[5]);
        // Shared by all evaluate calls for this query, so each call returns the minimum over every
        // chunk visited so far, not just its own.
        auto best = hn::Set(d, INT32_MAX);
        const auto evaluate = [&](int chunk) {
            const int first = chunk * SearchBook::kChunk;
            for (int at = first; at < first + SearchBook::kChunk; at += lanes) {
                const auto e0 = hn::Sub(q0, hn::Load(d, book.m_comp[0] + at));
                const auto e1 = hn::Sub(q1, hn::Load(d, book.m_comp[1] + at));
                const auto e2 = hn::Sub(q2, hn::Load(d, book.m_comp[2] + at));
                const auto e3 = hn::Sub(q3, hn::Load(d, book.m_comp[3] + at));
                const auto e4 = hn::Sub(q4, hn::Load(d, book.m_comp[4] + at));
                const auto e5 = hn::Sub(q5, hn::Load(d, book.m_comp[5] + at));
                const auto sum = hn::Add(hn::Add(hn::Add(hn::Mul(e0, e0), hn::Mul(e1, e1)),
                                                 hn::Add(hn::Mul(e2, e2), hn::Mul(e3, e3))),
                                         hn::Add(hn::Mul(e4, e4), hn::Mul(e5, e5)));
                // The shift leaves room: with luma in 0..255 and chroma in -128..127, even the
                // filler value 700 gives at most 4 * 700^2 + 2 * 828^2 = 3331168, which times 256
                // still fits a signed 32-bit lane.
                const auto key = hn::Or(hn::ShiftLeft<8>(sum), hn::Add(iota, hn::Set(d, at)));
                best = hn::Min(best, key);
            }
            return hn::GetLane(hn::MinOfLanes(d, best));
        };

        const int32_t sum = LumaSum(query);
        // Start in the chunk where the query's own luma sum would sort, as near entries tend to
        // have similar sums. A good first distance lets the loop stop early.
        int up =
            book.m_firstAtLeast[std::clamp(sum, 0, SearchBook::kLumaSums - 1)] / SearchBook::kChunk;
        int down = up - 1;
        int32_t bestKey = evaluate(up++);
        for (;;) {
            // An entry whose sum differs by D is at least D*D/4 away, so D*D is compared with four
            // times the best distance. With a best of 100 the limit is 400, and a gap of 20 ends
            // that direction: anything further out could at most tie.
            const int64_t limit = 4LL * (bestKey >> 8);
            // Sums ascend, so the first entry of the next chunk up and the last entry of the next
            // chunk down have the smallest gaps on their sides. Chunks below the start are always
            // full, which makes position 15 a real entry.
            const int64_t gapUp =
                up < chunks ? int64_t(book.m_lumaSum[up * SearchBook::kChunk] - sum) : INT64_MAX;
            const int64_t gapDown =
                down >= 0 ? int64_t(sum - book.m_lumaSum[down * SearchBook::kChunk + 15])
                          : INT64_MAX;
            // An exhausted side keeps INT64_MAX as its bound, because squaring it would overflow.
            // Once both sides are exhausted, both bounds reach the limit and the loop ends.
            const int64_t boundUp = gapUp == INT64_MAX ? INT64_MAX : gapUp * gapUp;
            const int64_t boundDown = gapDown == INT64_MAX ? INT64_MAX : gapDown * gapDown;
            if (boundUp >= limit && boundDown >= limit)
                break;
            // The side with the smaller bound goes first, upward on equality. This order does not
            // depend on the vector width, which keeps the answers equal across targets.
            bestKey = boundUp <= boundDown ? evaluate(up++) : evaluate(down--);
        }
        index[i] = book.m_index[bestKey & 0xFF];
        distance[i] = bestKey >> 8;
    }
}

// The arrays come from std::vector or the caller, hence the unaligned loads and stores. Padding
// lanes of nearest hold 0, and a squared distance cannot lower that, so they add nothing to the
// total.
int64_t LowerNearestKernel(const SpreadPool& pool, const Vec6& entry, int32_t* nearest) {
    const hn::ScalableTag<int32_t> d;
    const size_t lanes = hn::Lanes(d);
    hn::Vec<decltype(d)> component[6];
    for (int c = 0; c < 6; ++c)
        component[c] = hn::Set(d, entry.c[c]);
    int64_t total = 0;
    for (size_t at = 0; at < pool.padded; at += lanes) {
        auto sum = hn::Zero(d);
        for (int c = 0; c < 6; ++c) {
            const auto diff = hn::Sub(hn::LoadU(d, pool.comp[c].data() + at), component[c]);
            sum = hn::Add(sum, hn::Mul(diff, diff));
        }
        const auto lowered = hn::Min(hn::LoadU(d, nearest + at), sum);
        hn::StoreU(lowered, d, nearest + at);
        // One vector's lanes are summed in 32 bits, then accumulated in 64 so that a large pool
        // does not overflow.
        total += hn::GetLane(hn::SumOfLanes(d, lowered));
    }
    return total;
}

const char* TargetNameKernel() {
    return hwy::TargetName(HWY_TARGET);
}

} // namespace HWY_NAMESPACE
} // namespace platform::media::cinepak
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace platform::media::cinepak {

HWY_EXPORT(FindNearestKernel);
HWY_EXPORT(TargetNameKernel);
HWY_EXPORT(LowerNearestKernel);

void SearchBook::Build(const Vec6* entries, const uint8_t* indices, int count) {
    std::pair<int32_t, uint8_t> order[kCodebookSize];
    count = std::clamp(count, 0, kCodebookSize);
    // A sum outside the range would index past the counting table, and indices out of order would
    // break ties differently from the pair comparison in std::sort.
    bool bCountable = true; // every sum within the range, the indices ascending
    for (int i = 0; i < count; ++i) {
        order[i] = {LumaSum(entries[indices[i]]), indices[i]};
        bCountable = bCountable && order[i].first >= 0 && order[i].first < kLumaSums &&
                     (i == 0 || indices[i] > indices[i - 1]);
    }
    if (bCountable) {
        // By luma sum, ties in index order as given: the order the comparison sort gives, in
        // one pass over the sums.
        uint16_t below[kLumaSums + 1] = {};
        // Counts are stored one slot up, so the running total turns below[s] into the first
        // position for sum s. Sums 5, 3, 5 give below[3] = 0 and below[5] = 1: the 3 lands at
        // position 0, the 5s at 1 and 2.
        for (int i = 0; i < count; ++i)
            ++below[order[i].first + 1];
        for (int sum = 0; sum < kLumaSums; ++sum)
            below[sum + 1] = static_cast<uint16_t>(below[sum + 1] + below[sum]);
        std::pair<int32_t, uint8_t> sorted[kCodebookSize];
        for (int i = 0; i < count; ++i)
            sorted[below[order[i].first]++] = order[i];
        std::copy(sorted, sorted + count, order);
    } else {
        std::sort(order, order + count);
    }
    m_nCount = count;
    m_nChunks = (count + kChunk - 1) / kChunk;
    // The last chunk is filled to its end because the kernel evaluates whole chunks.
    for (int i = 0; i < m_nChunks * kChunk; ++i) {
        if (i < count) {
            const Vec6& e = entries[order[i].second];
            for (int c = 0; c < 6; ++c)
                m_comp[c][i] = e.c[c];
            m_lumaSum[i] = order[i].first;
            m_index[i] = order[i].second;
        } else {
            // Filler far outside every component's range: never the nearest.
            for (int c = 0; c < 6; ++c)
                m_comp[c][i] = 700;
            m_lumaSum[i] = INT32_MAX;
            m_index[i] = 0;
        }
    }
    // The position only moves forward and stops at the last entry, so sums above the largest map
    // there. For sorted sums 3, 5, 5, sums up to 3 give 0, 4 and 5 give 1, and the rest give 2.
    int position = 0;
    for (int sum = 0; sum < kLumaSums; ++sum) {
        while (position < count - 1 && m_lumaSum[position] < sum)
            ++position;
        m_firstAtLeast[sum] = static_cast<uint8_t>(position);
    }
}

void SearchBook::FindNearest(const Vec6* queries, size_t count, uint8_t* index,
                             int32_t* distance) const {
    // With an empty book, index and distance are left unwritten.
    if (m_nCount > 0)
        HWY_DYNAMIC_DISPATCH(FindNearestKernel)(*this, queries, count, index, distance);
}

void SpreadPool::Assign(const std::vector<Vec6>& vectors) {
    count = vectors.size();
    // Rounded up so the kernel can step in whole vectors: 17 vectors take 32 slots.
    padded = (count + SearchBook::kChunk - 1) / SearchBook::kChunk * SearchBook::kChunk;
    for (int c = 0; c < 6; ++c) {
        comp[c].assign(padded, 0);
        for (size_t i = 0; i < count; ++i)
            comp[c][i] = vectors[i].c[c];
    }
}

int64_t LowerNearest(const SpreadPool& pool, const Vec6& entry, int32_t* nearest) {
    return HWY_DYNAMIC_DISPATCH(LowerNearestKernel)(pool, entry, nearest);
}

const char* SearchTargetName() {
    return HWY_DYNAMIC_DISPATCH(TargetNameKernel)();
}

} // namespace platform::media::cinepak
#endif
