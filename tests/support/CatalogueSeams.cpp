/*
 * Replaces the process-wide compressor catalogue with a test's own and counts how often it is
 * read. What is installed here is wrapped in a counter, and the counters share one total, so the
 * count runs on across overrides. Overrides must end in the reverse order of their creation,
 * because each puts back what it found.
 */
#include "tests/support/CatalogueSeams.h"

#include <atomic>
#include <mutex>

namespace testing_support {

using platform::media::CompressorCatalogue;
using platform::media::CompressorEntry;
using platform::media::DeviceCategory;

namespace {

std::atomic<int> g_enumerations{0};

// Counts the reads of the catalogue it wraps: the enumerator reads once per enumeration.
class CountingCatalogue : public CompressorCatalogue {
public:
    explicit CountingCatalogue(std::shared_ptr<const CompressorCatalogue> inner)
        : m_inner(std::move(inner)) {}
    std::vector<CompressorEntry> List(DeviceCategory category) const override {
        g_enumerations.fetch_add(1);
        // A null inner catalogue lists as empty, and the read still counts.
        return m_inner ? m_inner->List(category) : std::vector<CompressorEntry>{};
    }

private:
    std::shared_ptr<const CompressorCatalogue> m_inner;
};

void StartCounting() {
    static std::once_flag started;
    std::call_once(started, [] {
        // The exchange hands back the catalogue in place, so null goes in briefly until the
        // wrapped one replaces it.
        auto system = platform::media::ExchangeCompressorCatalogue(nullptr);
        platform::media::ExchangeCompressorCatalogue(
            std::make_shared<CountingCatalogue>(std::move(system)));
    });
}

} // namespace

std::vector<CompressorEntry> FixedCatalogue::List(DeviceCategory category) const {
    return category == DeviceCategory::VideoCompressor ? m_video : m_audio;
}

ScopedCatalogueOverride::ScopedCatalogueOverride(
    std::shared_ptr<const CompressorCatalogue> catalogue) {
    // Comes first, so that the catalogue saved and later restored is already a counting one.
    StartCounting();
    m_previous = platform::media::ExchangeCompressorCatalogue(
        std::make_shared<CountingCatalogue>(std::move(catalogue)));
}

ScopedCatalogueOverride::~ScopedCatalogueOverride() {
    platform::media::ExchangeCompressorCatalogue(std::move(m_previous));
}

int CategoryEnumerationCount() {
    StartCounting();
    return g_enumerations.load();
}

} // namespace testing_support
