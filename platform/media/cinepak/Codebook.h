// A codebook as the decoder holds it, and the encoder's training of it: Lloyd passes that move
// each entry to the mean of the samples nearest to it and re-seed empty cells with the samples
// that are served worst.
#pragma once

#include "platform/media/cinepak/NearestSearch.h"
#include "platform/media/cinepak/VectorTypes.h"

#include <cstdint>
#include <vector>

namespace platform::media::cinepak {

struct Codebook {
    Vec6 entry[kCodebookSize] = {};
    // Entries the decoder has been sent; the rest hold whatever it had before.
    bool defined[kCodebookSize] = {};

    int DefinedCount() const;
    // A search over the defined entries.
    void BuildSearch(SearchBook* search) const;
};

// The samples nearest to one entry: their component sums and their number.
struct CellSums {
    int64_t sum[6] = {};
    int64_t count = 0;
    void Add(const Vec6& v) {
        for (int c = 0; c < 6; ++c)
            sum[c] += v.c[c];
        ++count;
    }
};

// The rounded mean of a cell, within the components' ranges. The cell must not be empty.
Vec6 MeanOf(const CellSums& cell);
// Squared error the cell's samples save when their entry moves from `from` to `to`.
int64_t Saving(const CellSums& cell, const Vec6& from, const Vec6& to);

// What a training pass may change and what a change must earn.
struct TrainingRules {
    // When set, an entry moves (or a slot is seeded) only where the error it saves on the
    // samples, times sampleWeight, is worth more than entryCost in the rate-distortion score
    // (128 per unit of squared error); otherwise every entry follows its samples.
    bool bMustPay = false;
    int64_t entryCost = 0;
    int sampleWeight = 1;
    // Entries that blocks use keep their place even when no sample falls nearest to them (the
    // samples may be a thinned-out set); null: every entry without samples is free.
    const bool* inUse = nullptr;
};

// Reused buffers of the training passes.
struct TrainingScratch {
    SearchBook search;
    SpreadPool spread;
    std::vector<uint8_t> index;
    std::vector<int32_t> distance;
    std::vector<uint32_t> order;
};

// Seeds a fresh codebook with samples spread over the space they fill: each next seed is drawn
// with a chance that grows with its squared distance from the seeds so far, so that rare and
// distant colours get entries of their own and no two seeds are the same vector. Seeds taken in
// picture order crowd into the commonest content instead, and Lloyd passes then settle far from
// the best codebook. The draw is from a fixed sequence, so a picture always gets the same book.
void SeedSpread(Codebook& book, const std::vector<Vec6>& samples, SpreadPool& pool);

// One Lloyd pass over the samples; marks in changed[] every entry it has altered.
void LloydPass(Codebook& book, const std::vector<Vec6>& samples, const TrainingRules& rules,
               TrainingScratch& scratch, bool* changed);

} // namespace platform::media::cinepak
