#include "platform/media/cinepak/Codebook.h"

#include <algorithm>
#include <numeric>

namespace platform::media::cinepak {

namespace {

int64_t DivRound64(int64_t num, int64_t den) {
    return num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den);
}

} // namespace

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
    uint8_t indices[kCodebookSize];
    int count = 0;
    for (int i = 0; i < kCodebookSize; ++i)
        if (defined[i])
            indices[count++] = static_cast<uint8_t>(i);
    search->Build(entry, indices, count);
}

void SeedEvenly(Codebook& book, const std::vector<Vec6>& samples) {
    const size_t seeds = std::min<size_t>(kCodebookSize, samples.size());
    for (size_t k = 0; k < seeds; ++k) {
        book.entry[k] = samples[k * samples.size() / seeds];
        book.defined[k] = true;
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
    for (int e = 0; e < kCodebookSize; ++e)
        if (!book.defined[e] || (cells[e].count == 0 && !(rules.inUse && rules.inUse[e])))
            free.push_back(e);
    if (free.empty())
        return;
    scratch.order.resize(n);
    std::iota(scratch.order.begin(), scratch.order.end(), 0u);
    const size_t wanted = std::min(free.size(), n);
    const auto farther = [&](uint32_t a, uint32_t b) {
        const int32_t da = bAny ? scratch.distance[a] : INT32_MAX;
        const int32_t db = bAny ? scratch.distance[b] : INT32_MAX;
        return da != db ? da > db : a < b;
    };
    std::partial_sort(scratch.order.begin(), scratch.order.begin() + wanted, scratch.order.end(),
                      farther);
    for (size_t k = 0; k < wanted; ++k) {
        const uint32_t s = scratch.order[k];
        const int64_t error = bAny ? scratch.distance[s] : INT32_MAX;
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
