// Choosing the compressors by friendly name.
#include "tests/video/WorkerFixture.h"

#include "platform/media/DeviceCatalogue.h"
#include "tests/support/CatalogueSeams.h"

using namespace platform::media;
using testing_support::CategoryEnumerationCount;
using testing_support::FixedCatalogue;
using testing_support::ScopedCatalogueOverride;

namespace {

// The misses cover a name cut short, one with a tail and one with a prefix, so neither a prefix
// nor a substring match would pass.
TEST_F(WorkerTest, VideoCompressorNameMatchesWholeAndIgnoringCase) {
    struct Case {
        const char* name;
        int result;
    };
    const Case cases[] = {
        {"Cinepak Codec by Radius", 1},
        {"cinepak codec by radius", 1},
        {"CINEPAK CODEC BY RADIUS", 1},
        {"Cinepak", 0},
        {"Cinepak Codec by Radius 2", 0},
        {"The Cinepak Codec by Radius", 0},
        {"", 0},
        {"No Such Compressor", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new worker for each row: the empty name expected after a miss must not depend on what
        // an earlier row bound.
        InspectedAviCompWnd worker(&m_parent);
        const InspectedAviCompWnd& inspect = worker;
        EXPECT_EQ(worker.SelectVideoCompressor(c.name, -1.0), c.result);
        EXPECT_EQ(inspect.VideoCompressor() != nullptr, c.result == 1);
        // The worker keeps the catalogue's spelling, not the caller's: asking for "CINEPAK CODEC
        // BY RADIUS" stores "Cinepak Codec by Radius".
        EXPECT_EQ(inspect.VideoName(), c.result ? QString("Cinepak Codec by Radius") : QString());
    }
}

// Unlike the video selection, an unknown audio name is no failure: the answer is 1 and no
// compressor is bound. Callers can't take 1 as proof of a binding.
TEST_F(WorkerTest, AudioCompressorOfAnotherNameAnswersOneWithNoneBound) {
    struct Case {
        const char* name;
        bool bBound;
    };
    const Case cases[] = {{"GSM 6.10", true},
                          {"gsm 6.10", true},
                          {"GSM", false},
                          {"GSM 6.10 Extra", false},
                          {"No Such Compressor", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InspectedAviCompWnd worker(&m_parent);
        const InspectedAviCompWnd& inspect = worker;
        EXPECT_EQ(worker.SelectAudioCompressor(c.name), 1);
        EXPECT_EQ(inspect.AudioCompressor() != nullptr, c.bBound);
        EXPECT_EQ(inspect.AudioName(), c.bBound ? QString("GSM 6.10") : QString());
    }
}

TEST_F(WorkerTest, BoundCompressorAskedAgainIsNotLookedUpAgain) {
    ASSERT_EQ(m_pWorker->SelectVideoCompressor("Cinepak Codec by Radius", -1.0), 1);
    ASSERT_EQ(m_pWorker->SelectAudioCompressor("GSM 6.10"), 1);
    const auto video = m_pInspect->VideoCompressor();
    const auto audio = m_pInspect->AudioCompressor();
    // Read after both compressors are bound, so every later rise comes from a selection that went
    // back to the catalogue.
    const int enumerations = CategoryEnumerationCount();
    EXPECT_EQ(m_pWorker->SelectVideoCompressor("CINEPAK codec by radius", -1.0), 1);
    EXPECT_EQ(m_pWorker->SelectAudioCompressor("gsm 6.10"), 1);
    EXPECT_DOUBLE_EQ(m_pInspect->Quality(), -1.0);
    // Another quality only runs the quality step.
    EXPECT_EQ(m_pWorker->SelectVideoCompressor("Cinepak Codec by Radius", 0.75), 1);
    EXPECT_DOUBLE_EQ(m_pInspect->Quality(), 0.75);
    // The worker's stored value could change without reaching the encoder, so the quality is also
    // read back from the compressor, through its output pin.
    double quality = 0;
    std::shared_ptr<Pin> output;
    ASSERT_TRUE(FindPin(video, &output, PinDirection::Output, true));
    ASSERT_TRUE(output->QueryVideoCompression()->GetQuality(&quality));
    EXPECT_DOUBLE_EQ(quality, 0.75);
    // -1 leaves the compressor's setting and the stored value alone.
    EXPECT_EQ(m_pWorker->SelectVideoCompressor("Cinepak Codec by Radius", -1.0), 1);
    EXPECT_DOUBLE_EQ(m_pInspect->Quality(), 0.75);
    // None of the four repeated selections above enumerated a category, whether they changed the
    // case of the name, the quality or nothing.
    EXPECT_EQ(CategoryEnumerationCount(), enumerations);
    // The same objects, not equal replacements: a selection that rebuilt the filter would lose the
    // quality set on it.
    EXPECT_EQ(m_pInspect->VideoCompressor(), video);
    EXPECT_EQ(m_pInspect->AudioCompressor(), audio);

    // Another name lets the bound one go before looking; a miss leaves none.
    EXPECT_EQ(m_pWorker->SelectVideoCompressor("No Such Compressor", -1.0), 0);
    EXPECT_EQ(m_pInspect->VideoCompressor(), nullptr);
    EXPECT_TRUE(m_pInspect->VideoName().isEmpty());
    // The miss costs exactly one enumeration, that of the video category.
    EXPECT_EQ(CategoryEnumerationCount(), enumerations + 1);
}

// Each catalogue holds only for its own block, so the three cases can't see each other's entries.
TEST_F(WorkerTest, CatalogueOrderDecidesBetweenEqualNamesAndEmptyCategoriesRefuse) {
    {
        // Two entries of one name: the first is bound (it is the one whose encoder exists).
        ScopedCatalogueOverride catalogue(std::make_shared<FixedCatalogue>(
            std::vector<CompressorEntry>{{"Twin", "cinepak", {}}, {"Twin", "no-such", {}}},
            std::vector<CompressorEntry>{{"Twin", "libgsm_ms", {}}}));
        // The second "Twin" names an encoder that doesn't exist, so picking it would answer 0.
        EXPECT_EQ(m_pWorker->SelectVideoCompressor("twin", -1.0), 1);
        EXPECT_EQ(m_pWorker->SelectAudioCompressor("twin"), 1);
        // The audio selection also answers 1 when nothing matches, so the binding has to be
        // checked by itself.
        EXPECT_NE(m_pInspect->AudioCompressor(), nullptr);
    }
    {
        // A matching entry that cannot be bound fails both selections.
        ScopedCatalogueOverride catalogue(std::make_shared<FixedCatalogue>(
            std::vector<CompressorEntry>{{"Broken", "no-such", {}}},
            std::vector<CompressorEntry>{{"Broken", "no-such", {}}}));
        InspectedAviCompWnd worker(&m_parent);
        const InspectedAviCompWnd& inspect = worker;
        EXPECT_EQ(worker.SelectVideoCompressor("Broken", -1.0), 0);
        // Here the audio answer is 0: a name that is found but can't be bound is a failure, while
        // a name that isn't found is not.
        EXPECT_EQ(worker.SelectAudioCompressor("Broken"), 0);
        EXPECT_EQ(inspect.VideoCompressor(), nullptr);
        EXPECT_EQ(inspect.AudioCompressor(), nullptr);
    }
    {
        // An empty category is a failure for audio too, although an unknown name among existing
        // entries answers 1.
        ScopedCatalogueOverride empty(std::make_shared<FixedCatalogue>(
            std::vector<CompressorEntry>{}, std::vector<CompressorEntry>{}));
        CAviCompWnd worker(&m_parent);
        EXPECT_EQ(worker.SelectVideoCompressor("Cinepak Codec by Radius", -1.0), 0);
        EXPECT_EQ(worker.SelectAudioCompressor("GSM 6.10"), 0);
    }
}

TEST_F(WorkerTest, FindPinTakesTheFirstPinOfTheDirectionInTheFiltersOrder) {
    ASSERT_EQ(m_pWorker->SelectVideoCompressor("Cinepak Codec by Radius", -1.0), 1);
    const auto filter = m_pInspect->VideoCompressor();
    std::shared_ptr<Pin> pin;
    ASSERT_TRUE(FindPin(filter, &pin, PinDirection::Input, false));
    // This filter lists its input pin first and its output pin second, so the expected indices are
    // 0 and 1.
    EXPECT_EQ(pin, filter->EnumPins()[0]);
    ASSERT_TRUE(FindPin(filter, &pin, PinDirection::Output, true));
    EXPECT_EQ(pin, filter->EnumPins()[1]);
    // The pin still holds the output found above, so the null checked next shows that a failed
    // search clears the result and leaves no stale pin.
    EXPECT_FALSE(FindPin(nullptr, &pin, PinDirection::Input, false));
    EXPECT_EQ(pin, nullptr);
    // With nowhere to put the result the search answers false, even though the filter has a
    // matching pin.
    EXPECT_FALSE(FindPin(filter, nullptr, PinDirection::Input, false));
}

} // namespace
