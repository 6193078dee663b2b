// The device enumerator: categories of compressors, each entry listed under a friendly name and
// bound to a compressor filter on request.
#pragma once

#include "platform/media/Compressor.h"
#include "platform/media/Filter.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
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
// file can hold, which takes in H.264 and AAC, the MP4 copies' compressors; another may be put
// in its place.
class CompressorCatalogue {
public:
    virtual ~CompressorCatalogue() = default;
    virtual std::vector<CompressorEntry> List(DeviceCategory category) const = 0;
};

// An FFmpeg encoder of a category that an AVI file can hold: its name and its long name.
struct AvailableEncoder {
    QByteArray name;
    QString longName;
};

// A category's entries over the encoders FFmpeg has for it: "Cinepak Codec by Radius" (our own
// compressor, which needs no FFmpeg encoder) heads the video list, "GSM 6.10" (libgsm_ms) the
// audio list when FFmpeg has it, then every other encoder under its long name. FFmpeg's own
// cinepak encoder is never listed: ours takes its place.
std::vector<CompressorEntry> ComposeCatalogue(DeviceCategory category,
                                              const std::vector<AvailableEncoder>& encoders);

// The catalogue of this system: ComposeCatalogue over the FFmpeg encoders an AVI file can hold.
std::shared_ptr<const CompressorCatalogue> SystemCompressorCatalogue();

// Puts catalogue where the device enumerator reads from (null: the system's catalogue) and
// answers the one that was there. Each enumeration reads its category from the catalogue once.
std::shared_ptr<const CompressorCatalogue>
ExchangeCompressorCatalogue(std::shared_ptr<const CompressorCatalogue> catalogue);

// The entry listed under friendlyName in a category of the catalogue the device enumerator
// reads from, or none.
std::optional<CompressorEntry> FindCompressorEntry(DeviceCategory category,
                                                   const QString& friendlyName);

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
