// The compressor categories: friendly names, binding, and the catalogue a test can put in place.
#include "platform/media/DeviceCatalogue.h"
#include "support/CatalogueSeams.h"

#include <gtest/gtest.h>

using namespace platform::media;
using testing_support::CategoryEnumerationCount;
using testing_support::FixedCatalogue;
using testing_support::ScopedCatalogueOverride;

namespace {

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

TEST(Catalogue, SystemListsCinepakAndGsmUnderTheirFriendlyNamesAndEveryEntryBinds) {
    for (DeviceCategory category :
         {DeviceCategory::VideoCompressor, DeviceCategory::AudioCompressor}) {
        DeviceEnumerator enumerator;
        std::vector<Moniker> monikers;
        ASSERT_TRUE(enumerator.CreateClassEnumerator(category, &monikers));
        for (const Moniker& moniker : monikers) {
            std::shared_ptr<Filter> filter;
            QString name;
            moniker.ReadFriendlyName(&name);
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
        ScopedCatalogueOverride empty(std::make_shared<FixedCatalogue>(
            std::vector<CompressorEntry>{{"Only One", "cinepak", {}}},
            std::vector<CompressorEntry>{}));
        EXPECT_EQ(NamesOf(DeviceCategory::VideoCompressor), QStringList{"Only One"});
        DeviceEnumerator enumerator;
        std::vector<Moniker> monikers;
        EXPECT_FALSE(enumerator.CreateClassEnumerator(DeviceCategory::AudioCompressor, &monikers));
        EXPECT_TRUE(monikers.empty());
    }
    EXPECT_TRUE(NamesOf(DeviceCategory::AudioCompressor).contains("GSM 6.10"));
    EXPECT_EQ(CategoryEnumerationCount(), before + 3);
}

TEST(Catalogue, AnEntryWhoseEncoderIsMissingOrOfTheOtherKindDoesNotBind) {
    for (const auto& [encoder, category] :
         {std::pair{QByteArray("no-such-encoder"), DeviceCategory::VideoCompressor},
          std::pair{QByteArray("libgsm_ms"), DeviceCategory::VideoCompressor},
          std::pair{QByteArray("cinepak"), DeviceCategory::AudioCompressor}}) {
        std::shared_ptr<Filter> filter;
        EXPECT_FALSE(Moniker(CompressorEntry{"x", encoder, {}}, category).BindToObject(&filter))
            << encoder.constData();
        EXPECT_EQ(filter, nullptr);
    }
}

} // namespace
