// The compressor categories: friendly names, binding, and the catalogue a test can put in place.
#include "platform/media/DeviceCatalogue.h"
#include "tests/support/CatalogueSeams.h"

#include <gtest/gtest.h>

using namespace platform::media;
using testing_support::CategoryEnumerationCount;
using testing_support::FixedCatalogue;
using testing_support::ScopedCatalogueOverride;

namespace {

// Goes the way a caller of the catalogue does: enumerator, monikers, then each moniker's friendly
// name. The enumerator's result is ignored, so a category with no entries gives an empty list.
// Each call adds one to CategoryEnumerationCount, which the override test relies on.
QStringList NamesOf(DeviceCategory category) {
    DeviceEnumerator enumerator;
    std::vector<Moniker> monikers;
    enumerator.CreateClassEnumerator(category, &monikers);
    QStringList names;
    for (const Moniker& moniker : monikers) {
        QString name;
        EXPECT_TRUE(moniker.ReadFriendlyName(&name));
        names << name;
    }
    return names;
}

// Reads the names straight from composed entries, with no enumerator involved, so the order
// compared is the one ComposeCatalogue returned.
QStringList NamesOf(const std::vector<CompressorEntry>& entries) {
    QStringList names;
    for (const CompressorEntry& entry : entries)
        names << entry.strFriendlyName;
    return names;
}

// Our Cinepak compressor is listed whatever encoders this FFmpeg was built with, and binds.
TEST(Catalogue, OwnCinepakIsListedFirstWhetherOrNotFfmpegHasACinepakEncoder) {
    // Encoder lists are passed to ComposeCatalogue by hand, so the expected names do not depend on
    // the encoders of the installed FFmpeg.
    const AvailableEncoder ffmpegCinepak{"cinepak", "Cinepak"};
    const AvailableEncoder mjpeg{"mjpeg", "MJPEG (Motion JPEG)"};
    const AvailableEncoder gsm{"libgsm_ms", "libgsm GSM Microsoft variant"};
    const AvailableEncoder pcm{"pcm_s16le", "PCM signed 16-bit little-endian"};
    struct Case {
        const char* what;
        DeviceCategory category;
        std::vector<AvailableEncoder> encoders;
        QStringList names;
    };
    const Case cases[] = {
        {"video with FFmpeg's cinepak",
         DeviceCategory::VideoCompressor,
         {mjpeg, ffmpegCinepak},
         {"Cinepak Codec by Radius", "MJPEG (Motion JPEG)"}},
        {"video without it",
         DeviceCategory::VideoCompressor,
         {mjpeg},
         {"Cinepak Codec by Radius", "MJPEG (Motion JPEG)"}},
        {"video with no FFmpeg encoder at all",
         DeviceCategory::VideoCompressor,
         {},
         {"Cinepak Codec by Radius"}},
        {"audio never lists Cinepak",
         DeviceCategory::AudioCompressor,
         {pcm, gsm},
         {"GSM 6.10", "PCM signed 16-bit little-endian"}},
        {"audio without GSM",
         DeviceCategory::AudioCompressor,
         {pcm},
         {"PCM signed 16-bit little-endian"}},
    };
    // In the first case two encoders go in and two names come out: FFmpeg's cinepak adds no second
    // Cinepak line, and ours stands first although mjpeg was given first. In the audio case GSM is
    // given last and comes out first.
    for (const Case& c : cases) {
        const std::vector<CompressorEntry> entries = ComposeCatalogue(c.category, c.encoders);
        EXPECT_EQ(NamesOf(entries), c.names) << c.what;
        // A failed EXPECT above does not end the test, so an empty list has to be skipped before
        // front() is called on it.
        if (c.category != DeviceCategory::VideoCompressor || entries.empty())
            continue;
        // The friendly name cannot tell whose Cinepak was listed; the encoder field can.
        EXPECT_EQ(entries.front().encoder, QByteArray(kOwnCinepakEncoder)) << c.what;
        std::shared_ptr<Filter> filter;
        EXPECT_TRUE(Moniker(entries.front(), c.category).BindToObject(&filter)) << c.what;
    }
}

TEST(Catalogue, SystemListsCinepakAndGsmUnderTheirFriendlyNamesAndEveryEntryBinds) {
    for (DeviceCategory category :
         {DeviceCategory::VideoCompressor, DeviceCategory::AudioCompressor}) {
        DeviceEnumerator enumerator;
        std::vector<Moniker> monikers;
        // The enumerator returns false for a category without entries, so this also proves that
        // the loop below has something to check.
        ASSERT_TRUE(enumerator.CreateClassEnumerator(category, &monikers));
        for (const Moniker& moniker : monikers) {
            std::shared_ptr<Filter> filter;
            QString name;
            moniker.ReadFriendlyName(&name);
            // Has to stop the test on failure, because the lines below dereference the filter.
            ASSERT_TRUE(moniker.BindToObject(&filter)) << qPrintable(name);
            EXPECT_EQ(filter->Name(), name);
            // A compressor has one input and one output.
            ASSERT_EQ(filter->EnumPins().size(), 2u);
            EXPECT_EQ(filter->EnumPins()[0]->QueryDirection(), PinDirection::Input);
            EXPECT_EQ(filter->EnumPins()[1]->QueryDirection(), PinDirection::Output);
            // Only the video compressor's output has the quality setting.
            EXPECT_EQ(filter->EnumPins()[1]->QueryVideoCompression() != nullptr,
                      category == DeviceCategory::VideoCompressor);
        }
    }
    EXPECT_TRUE(NamesOf(DeviceCategory::VideoCompressor).contains("Cinepak Codec by Radius"));
    EXPECT_FALSE(NamesOf(DeviceCategory::VideoCompressor).contains("GSM 6.10"));
    EXPECT_TRUE(NamesOf(DeviceCategory::AudioCompressor).contains("GSM 6.10"));
}

TEST(Catalogue, OverrideReplacesTheListUntilItEndsAndEnumerationsAreCounted) {
    const int before = CategoryEnumerationCount();
    {
        // The first list is for video compressors and the second for audio. The override lasts
        // until the end of this block.
        ScopedCatalogueOverride empty(std::make_shared<FixedCatalogue>(
            std::vector<CompressorEntry>{{"Only One", "cinepak", {}}},
            std::vector<CompressorEntry>{}));
        EXPECT_EQ(NamesOf(DeviceCategory::VideoCompressor), QStringList{"Only One"});
        DeviceEnumerator enumerator;
        std::vector<Moniker> monikers;
        // An empty category is reported as false with no monikers, and still counts as an
        // enumeration.
        EXPECT_FALSE(enumerator.CreateClassEnumerator(DeviceCategory::AudioCompressor, &monikers));
        EXPECT_TRUE(monikers.empty());
    }
    EXPECT_TRUE(NamesOf(DeviceCategory::AudioCompressor).contains("GSM 6.10"));
    // Three enumerations: the video names, the direct audio call that returned false, and the
    // audio names after the override. The difference is compared because other tests in the same
    // process enumerate too.
    EXPECT_EQ(CategoryEnumerationCount(), before + 3);
}

TEST(Catalogue, AnEntryWhoseEncoderIsMissingOrOfTheOtherKindDoesNotBind) {
    // An unknown encoder name, then an audio encoder asked for as video, then a video encoder
    // asked for as audio.
    for (const auto& [encoder, category] :
         {std::pair{QByteArray("no-such-encoder"), DeviceCategory::VideoCompressor},
          std::pair{QByteArray("libgsm_ms"), DeviceCategory::VideoCompressor},
          std::pair{QByteArray("cinepak"), DeviceCategory::AudioCompressor}}) {
        std::shared_ptr<Filter> filter;
        // The moniker is built from a handmade entry, so binding itself must reject it, without
        // help from the listing.
        EXPECT_FALSE(Moniker(CompressorEntry{"x", encoder, {}}, category).BindToObject(&filter))
            << encoder.constData();
        EXPECT_EQ(filter, nullptr);
    }
}

} // namespace
