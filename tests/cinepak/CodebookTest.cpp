// Codebook training: where a fresh codebook's seeds go, and what a pass may re-seed.
#include "platform/media/cinepak/Codebook.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using namespace platform::media::cinepak;

Vec6 Grey(int16_t level) {
    return Vec6{{level, level, level, level, 0, 0}};
}

// Samples crowd around one entry, one lies far off near another; a third entry gets none.
struct Crowd {
    Codebook book;
    std::vector<Vec6> samples;
    Crowd() {
        book.entry[0] = Grey(100);
        book.entry[1] = Grey(10);
        book.entry[2] = Grey(200);
        book.defined[0] = book.defined[1] = book.defined[2] = true;
        for (int16_t level : {98, 99, 100, 101, 102})
            samples.push_back(Grey(level));
        samples.push_back(Grey(250));
    }
};

TEST(CodebookTraining, AnEntryWithoutSamplesMovesToTheSampleServedWorst) {
    Crowd crowd;
    TrainingScratch scratch;
    bool changed[kCodebookSize] = {};
    LloydPass(crowd.book, crowd.samples, TrainingRules{}, scratch, changed);
    EXPECT_EQ(crowd.book.entry[1], Grey(250));
    EXPECT_TRUE(changed[1]);
}

TEST(CodebookTraining, AnEntryInUseKeepsItsPlaceWhenNoSampleLandsOnIt) {
    Crowd crowd;
    TrainingScratch scratch;
    bool changed[kCodebookSize] = {};
    bool inUse[kCodebookSize] = {};
    inUse[1] = true; // blocks outside the thinned-out samples still show it
    TrainingRules rules;
    rules.inUse = inUse;
    LloydPass(crowd.book, crowd.samples, rules, scratch, changed);
    EXPECT_EQ(crowd.book.entry[1], Grey(10));
    EXPECT_FALSE(changed[1]);
    // The entries with samples still follow them.
    EXPECT_EQ(crowd.book.entry[2], Grey(250));
    // Slots never defined are still free to take samples.
    EXPECT_TRUE(crowd.book.defined[3]);
}

// A picture that is mostly one flat colour, with 150 other colours in small patches after it:
// seeds taken in picture order would nearly all be the flat colour.
TEST(CodebookSeeding, EveryColourGetsAnEntryOfItsOwnWhenTheyFit) {
    std::vector<Vec6> samples(600, Grey(100));
    std::set<std::vector<int16_t>> colours{{100, 100, 100, 100, 0, 0}};
    for (int16_t k = 0; k < 150; ++k) {
        const Vec6 colour{{int16_t(k), int16_t(k + 40), int16_t(2 * k), int16_t(255 - k),
                           int16_t(k % 50 - 25), int16_t(60 - k % 90)}};
        colours.insert(std::vector<int16_t>(colour.c, colour.c + 6));
        samples.push_back(colour);
        samples.push_back(colour);
    }
    Codebook book;
    SpreadPool pool;
    SeedSpread(book, samples, pool);
    std::set<std::vector<int16_t>> entries;
    for (int e = 0; e < kCodebookSize; ++e) {
        if (!book.defined[e])
            continue;
        const bool bNew =
            entries.insert(std::vector<int16_t>(book.entry[e].c, book.entry[e].c + 6)).second;
        EXPECT_TRUE(bNew) << "entry " << e << " repeats another";
    }
    EXPECT_EQ(entries, colours);
}

} // namespace
