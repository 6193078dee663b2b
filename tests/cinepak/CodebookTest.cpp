// Codebook training: what a pass may re-seed.
#include "platform/media/cinepak/Codebook.h"

#include <gtest/gtest.h>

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

} // namespace
