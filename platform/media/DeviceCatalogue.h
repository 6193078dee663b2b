// The device enumerator: categories of compressors, each entry listed under a friendly name and
// bound to a compressor filter on request.
#pragma once

#include "platform/media/Compressor.h"
#include "platform/media/Filter.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

namespace platform::media {

enum class DeviceCategory { VideoCompressor, AudioCompressor };

// One listed compressor: its friendly name and the FFmpeg encoder with the settings behind it.
struct CompressorEntry {
    QString strFriendlyName;
    QByteArray encoder;
    EncoderOptions options;
};

// What the device enumerator lists. The system's catalogue lists the FFmpeg encoders an AVI
// file can hold; tests may put another in its place.
class CompressorCatalogue {
public:
    virtual ~CompressorCatalogue() = default;
    virtual std::vector<CompressorEntry> List(DeviceCategory category) const = 0;
};

// The catalogue of this system: "Cinepak Codec by Radius" (our own compressor), "GSM 6.10"
// (FFmpeg's libgsm_ms), then every other FFmpeg encoder AVI can hold but cinepak, under
// FFmpeg's long name.
std::shared_ptr<const CompressorCatalogue> SystemCompressorCatalogue();

// A catalogue of fixed entries.
class FixedCatalogue : public CompressorCatalogue {
public:
    FixedCatalogue(std::vector<CompressorEntry> video, std::vector<CompressorEntry> audio)
        : m_video(std::move(video)), m_audio(std::move(audio)) {}
    std::vector<CompressorEntry> List(DeviceCategory category) const override {
        return category == DeviceCategory::VideoCompressor ? m_video : m_audio;
    }

private:
    std::vector<CompressorEntry> m_video;
    std::vector<CompressorEntry> m_audio;
};

// For tests: the device enumerator reads this catalogue while the object lives, then the
// previous one again.
class ScopedCatalogueOverride {
public:
    explicit ScopedCatalogueOverride(std::shared_ptr<const CompressorCatalogue> catalogue);
    ~ScopedCatalogueOverride();
    ScopedCatalogueOverride(const ScopedCatalogueOverride&) = delete;
    ScopedCatalogueOverride& operator=(const ScopedCatalogueOverride&) = delete;

private:
    std::shared_ptr<const CompressorCatalogue> m_previous;
};

// How many category enumerations have been made so far in this process.
int CategoryEnumerationCount();

// An entry of a category's enumeration.
class Moniker {
public:
    explicit Moniker(CompressorEntry entry, DeviceCategory category)
        : m_entry(std::move(entry)), m_category(category) {}
    // The entry's friendly name (the one property these entries carry).
    bool ReadFriendlyName(QString* name) const;
    // A new compressor filter for the entry; false when its encoder cannot be had.
    bool BindToObject(std::shared_ptr<Filter>* filter) const;

private:
    CompressorEntry m_entry;
    DeviceCategory m_category;
};

class DeviceEnumerator {
public:
    // The entries of a category, in the catalogue's order. False (and no entries) for an empty
    // category.
    bool CreateClassEnumerator(DeviceCategory category, std::vector<Moniker>* monikers);
};

} // namespace platform::media
