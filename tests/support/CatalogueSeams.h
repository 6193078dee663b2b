// The compressor catalogue as tests arrange it: fixed entries in place of the system's, and a
// count of the category enumerations made.
#pragma once

#include "platform/media/DeviceCatalogue.h"

#include <memory>
#include <vector>

namespace testing_support {

// A catalogue of fixed entries.
class FixedCatalogue : public platform::media::CompressorCatalogue {
public:
    FixedCatalogue(std::vector<platform::media::CompressorEntry> video,
                   std::vector<platform::media::CompressorEntry> audio)
        : m_video(std::move(video)), m_audio(std::move(audio)) {}
    std::vector<platform::media::CompressorEntry>
    List(platform::media::DeviceCategory category) const override;

private:
    std::vector<platform::media::CompressorEntry> m_video;
    std::vector<platform::media::CompressorEntry> m_audio;
};

// The device enumerator reads this catalogue while the object lives, then the previous one
// again. Its enumerations are counted like all others.
class ScopedCatalogueOverride {
public:
    explicit ScopedCatalogueOverride(
        std::shared_ptr<const platform::media::CompressorCatalogue> catalogue);
    ~ScopedCatalogueOverride();
    ScopedCatalogueOverride(const ScopedCatalogueOverride&) = delete;
    ScopedCatalogueOverride& operator=(const ScopedCatalogueOverride&) = delete;

private:
    std::shared_ptr<const platform::media::CompressorCatalogue> m_previous;
};

// How many category enumerations have been made in this process since it was first asked (the
// first call starts the count over the catalogue then in place).
int CategoryEnumerationCount();

} // namespace testing_support
