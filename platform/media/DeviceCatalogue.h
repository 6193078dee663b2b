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
// file can hold; another may be put in its place.
class CompressorCatalogue {
public:
    virtual ~CompressorCatalogue() = default;
    virtual std::vector<CompressorEntry> List(DeviceCategory category) const = 0;
};

// The catalogue of this system: "Cinepak Codec by Radius" (our own compressor), "GSM 6.10"
// (FFmpeg's libgsm_ms), then every other FFmpeg encoder AVI can hold but cinepak, under
// FFmpeg's long name.
std::shared_ptr<const CompressorCatalogue> SystemCompressorCatalogue();

// Puts catalogue where the device enumerator reads from (null: the system's catalogue) and
// answers the one that was there. Each enumeration reads its category from the catalogue once.
std::shared_ptr<const CompressorCatalogue>
ExchangeCompressorCatalogue(std::shared_ptr<const CompressorCatalogue> catalogue);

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
