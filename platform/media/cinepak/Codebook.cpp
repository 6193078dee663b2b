/*
 * Builds and refines codebooks from sample vectors. SeedSpread clears a book and fills it with
 * samples spread far apart; LloydPass moves entries to the mean of the samples nearest them and
 * hands idle slots to badly served samples. MeanOf and Saving work from per-entry sums, so neither
 * revisits the samples. LloydPass sets flags in changed but clears none, so they add up over
 * passes.
 */
#include "platform/media/cinepak/Codebook.h"

#include <algorithm>
#include <climits>
#include <numeric>

namespace platform::media::cinepak {

namespace {

constexpr size_t kSpreadPool = 1024;

// Rounds halves away from zero for either sign: 7 / 2 gives 4 and -7 / 2 gives -4.
int64_t DivRound64(int64_t num, int64_t den) {
    return num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den);
}

} // namespace

// The cell must hold at least one sample, since count is the divisor; LloydPass skips empty cells
// first.
Vec6 MeanOf(const CellSums& cell) {
    Vec6 mean;
    for (int c = 0; c < 6; ++c) {
        const int64_t value = DivRound64(cell.sum[c], cell.count);
        mean.c[c] = static_cast<int16_t>(c < 4 ? std::clamp<int64_t>(value, 0, 255)
                                               : std::clamp<int64_t>(value, -128, 127));
    }
    return mean;
}

// sum |x - old|^2 - sum |x - new|^2 = 2 (new - old) . S + n (|old|^2 - |new|^2).
int64_t Saving(const CellSums& cell, const Vec6& from, const Vec6& to) {
    // For one component, three samples of 10 (sum 30) and a move from 8 to 10 give 2 * 2 * 30 + 3
    // * (64 - 100) = 12, the squared error removed. A negative result means the move adds error.
    int64_t saving = 0;
    for (int c = 0; c < 6; ++c) {
        const int64_t a = from.c[c];
        const int64_t b = to.c[c];
        saving += 2 * (b - a) * cell.sum[c] + cell.count * (a * a - b * b);
    }
    return saving;
}

int Codebook::DefinedCount() const {
    return static_cast<int>(std::count(defined, defined + kCodebookSize, true));
}

void Codebook::BuildSearch(SearchBook* search) const {
    // Slot numbers go along with the entries, so that a book with gaps can still be searched by
    // slot; LloydPass uses the found index directly to pick a cell.
    uint8_t indices[kCodebookSize];
    int count = 0;
    for (int i = 0; i < kCodebookSize; ++i)
        if (defined[i])
            indices[count++] = static_cast<uint8_t>(i);
    search->Build(entry, indices, count);
}

void SeedSpread(Codebook& book, const std::vector<Vec6>& samples, SpreadPool& pool) {
    book = Codebook{};
    if (samples.empty())
        return;
    // A fixed pseudo-random sequence (64-bit linear congruential).
    uint64_t state = 0x9E3779B97F4A7C15u;
    const auto next = [&state] {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return state >> 11;
    };
    // The seeds are drawn from at most kSpreadPool samples: enough to cover what a strip holds,
    // few enough that the seeding costs little beside the passes that follow.
    std::vector<Vec6> drawn;
    const std::vector<Vec6>* from = &samples;
    if (samples.size() > kSpreadPool) {
        drawn.resize(kSpreadPool);
        for (Vec6& v : drawn)
            v = samples[next() % samples.size()];
        from = &drawn;
    }
    pool.Assign(*from);
    std::vector<int32_t> nearest(pool.padded, 0);
    std::fill(nearest.begin(), nearest.begin() + ptrdiff_t(pool.count), INT32_MAX);
    size_t pick = pool.count / 2;
    for (int k = 0; k < kCodebookSize; ++k) {
        book.entry[k] = (*from)[pick];
        book.defined[k] = true;
        const int64_t total = LowerNearest(pool, book.entry[k], nearest.data());
        if (total == 0)
            break; // every sample is an entry
        // Draws the next seed with a chance proportional to its distance in nearest. With
        // distances 0, 5 and 3 and target 5, the walk passes the first two and stops at the third.
        // A sample at distance 0 is never drawn.
        int64_t target = int64_t(next() % uint64_t(total));
        pick = 0;
        while (target >= nearest[pick])
            target -= nearest[pick++];
    }
}

void LloydPass(Codebook& book, const std::vector<Vec6>& samples, const TrainingRules& rules,
               TrainingScratch& scratch, bool* changed) {
    if (samples.empty())
        return;
    const size_t n = samples.size();
    scratch.index.resize(n);
    scratch.distance.resize(n);
    book.BuildSearch(&scratch.search);
    const bool bAny = scratch.search.Count() > 0;
    if (bAny)
        scratch.search.FindNearest(samples.data(), n, scratch.index.data(),
                                   scratch.distance.data());

    CellSums cells[kCodebookSize];
    if (bAny) {
        for (size_t i = 0; i < n; ++i) {
            CellSums& cell = cells[scratch.index[i]];
            for (int c = 0; c < 6; ++c)
                cell.sum[c] += samples[i].c[c];
            ++cell.count;
        }
    }
    const int64_t weight = rules.sampleWeight;
    for (int e = 0; e < kCodebookSize; ++e) {
        if (!book.defined[e] || cells[e].count == 0)
            continue;
        const Vec6 mean = MeanOf(cells[e]);
        if (mean == book.entry[e])
            continue;
        if (rules.bMustPay &&
            128 * weight * Saving(cells[e], book.entry[e], mean) <= rules.entryCost)
            continue;
        book.entry[e] = mean;
        changed[e] = true;
    }

    // Slots left without samples take the samples served worst, farthest first.
    std::vector<int> free;
    // An entry that drew no samples keeps its slot if inUse marks it; with inUse null it is given
    // up.
    for (int e = 0; e < kCodebookSize; ++e)
        if (!book.defined[e] || (cells[e].count == 0 && !(rules.inUse && rules.inUse[e])))
            free.push_back(e);
    if (free.empty())
        return;
    scratch.order.resize(n);
    std::iota(scratch.order.begin(), scratch.order.end(), 0u);
    const size_t wanted = std::min(free.size(), n);
    const auto farther = [&](uint32_t a, uint32_t b) {
        // With no entries to search, the samples tie and the lower index wins, so the first
        // samples fill the book in order.
        const int32_t da = bAny ? scratch.distance[a] : INT32_MAX;
        const int32_t db = bAny ? scratch.distance[b] : INT32_MAX;
        return da != db ? da > db : a < b;
    };
    std::partial_sort(scratch.order.begin(), scratch.order.begin() + wanted, scratch.order.end(),
                      farther);
    for (size_t k = 0; k < wanted; ++k) {
        const uint32_t s = scratch.order[k];
        const int64_t error = bAny ? scratch.distance[s] : INT32_MAX;
        // Samples come in falling order of error, so once one is not worth a slot, none after it
        // is.
        if (error == 0)
            break;
        if (rules.bMustPay && 128 * weight * error <= rules.entryCost)
            break;
        book.entry[free[k]] = samples[s];
        book.defined[free[k]] = true;
        changed[free[k]] = true;
    }
}

} // namespace platform::media::cinepak
