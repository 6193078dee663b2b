/*
 * Lists the compressors a user can choose from and turns a chosen entry into a filter. Enumeration
 * and lookup by name both take the current catalogue under a lock, then ask it for its entries
 * with the lock released. The system catalogue gathers encoders from FFmpeg and leaves the naming,
 * order and options to ComposeCatalogue. A moniker carries its own entry, so it can build its
 * filter later without going back to the catalogue.
 */
#include "platform/media/DeviceCatalogue.h"

#include "platform/base/Diagnostics.h"
#include "platform/media/Ffmpeg.h"

#include <QStringList>
#include <mutex>

namespace platform::media {

namespace {

// H.264 for mail: fitted into 1280x720 at 30 frames a second at most, about 1.5 Mbit/s when
// the box is filled, with the fastest settings that keep a sound picture at that rate.
EncoderOptions MailVideoOptions() {
    // A QByteArray, because two plain char arrays can't be joined with +; the first key becomes
    // "ostrel-fit-box".
    const QByteArray fit = kFitOptionPrefix;
    return {{"preset", "superfast"},       {"flags", "+global_header"},
            {fit + "box", "1280x720"},     {fit + "max-rate", "30"},
            {fit + "bit-rate", "1500000"}, {fit + "min-bit-rate", "250000"}};
}

EncoderOptions MailAudioOptions() {
    return {{"b", "128000"}, {"flags", "+global_header"}};
}

class SystemCatalogue : public CompressorCatalogue {
public:
    // A category other than VideoCompressor is listed as audio. FFmpeg is walked afresh on each
    // call, as nothing is kept between calls.
    std::vector<CompressorEntry> List(DeviceCategory category) const override {
        const AVMediaType kind =
            category == DeviceCategory::VideoCompressor ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
        std::vector<AvailableEncoder> encoders;
        // FFmpeg keeps its place in the walk here; it must start null.
        void* state = nullptr;
        while (const AVCodec* codec = av_codec_iterate(&state)) {
            // The walk yields decoders as well as encoders, of every media type.
            if (!av_codec_is_encoder(codec) || codec->type != kind ||
                (codec->capabilities &
                 (AV_CODEC_CAP_EXPERIMENTAL | AV_CODEC_CAP_HARDWARE | AV_CODEC_CAP_HYBRID)) ||
                !ff::AviCanHold(codec->id))
                continue;
            encoders.push_back(
                {QByteArray(codec->name),
                 QString::fromUtf8(codec->long_name ? codec->long_name : codec->name)});
        }
        return ComposeCatalogue(category, encoders);
    }
};

// Guards the pointer below, not the catalogue it points to.
std::mutex g_mutex;
std::shared_ptr<const CompressorCatalogue> g_catalogue;

// Hands out a shared pointer, so a caller's catalogue stays alive even if another thread exchanges
// it meanwhile.
std::shared_ptr<const CompressorCatalogue> CurrentCatalogue() {
    std::lock_guard lock(g_mutex);
    if (!g_catalogue)
        g_catalogue = SystemCompressorCatalogue();
    return g_catalogue;
}

} // namespace

// The entries named here come first and the rest follow, each group in the order given: mpeg4,
// libx264, aac for video would give Cinepak, H.264, AAC, then mpeg4 under its long name.
std::vector<CompressorEntry> ComposeCatalogue(DeviceCategory category,
                                              const std::vector<AvailableEncoder>& encoders) {
    std::vector<CompressorEntry> entries;
    // Ours is the system's own compressor: listed whether or not FFmpeg has a cinepak encoder.
    if (category == DeviceCategory::VideoCompressor)
        entries.push_back({QStringLiteral("Cinepak Codec by Radius"), kOwnCinepakEncoder, {}});
    std::vector<CompressorEntry> others;
    for (const AvailableEncoder& encoder : encoders) {
        if (encoder.name == "cinepak")
            continue; // the tests' and the benchmark's reference, not offered to users
        if (encoder.name == "libgsm_ms")
            entries.push_back({QStringLiteral("GSM 6.10"), encoder.name, {}});
        else if (encoder.name == "libx264")
            entries.push_back({QStringLiteral("H.264"), encoder.name, MailVideoOptions()});
        else if (encoder.name == "aac")
            entries.push_back({QStringLiteral("AAC"), encoder.name, MailAudioOptions()});
        else
            others.push_back({encoder.longName, encoder.name, {}});
    }
    entries.insert(entries.end(), others.begin(), others.end());
    return entries;
}

std::shared_ptr<const CompressorCatalogue> SystemCompressorCatalogue() {
    static const auto catalogue = std::make_shared<const SystemCatalogue>();
    return catalogue;
}

// Returns the catalogue that was in force, the system's if none had been set, so a caller can put
// it back afterwards. Passing null makes the next use fall back to the system's.
std::shared_ptr<const CompressorCatalogue>
ExchangeCompressorCatalogue(std::shared_ptr<const CompressorCatalogue> catalogue) {
    std::lock_guard lock(g_mutex);
    auto previous = g_catalogue ? std::move(g_catalogue) : SystemCompressorCatalogue();
    g_catalogue = std::move(catalogue);
    return previous;
}

std::optional<CompressorEntry> FindCompressorEntry(DeviceCategory category,
                                                   const QString& friendlyName) {
    const auto catalogue = CurrentCatalogue();
    if (!catalogue)
        return std::nullopt;
    // The list is a temporary that lasts as long as the loop, so the match can be moved out of it.
    // If two entries share a name, the first wins.
    for (CompressorEntry& entry : catalogue->List(category))
        if (entry.strFriendlyName == friendlyName)
            return std::move(entry);
    return std::nullopt;
}

bool Moniker::ReadFriendlyName(QString* name) const {
    if (!name)
        return false;
    *name = m_entry.strFriendlyName;
    return true;
}

// On failure the caller's pointer is overwritten with null, unless filter itself is null.
bool Moniker::BindToObject(std::shared_ptr<Filter>* filter) const {
    if (!filter)
        return false;
    *filter = MakeCompressor(m_entry.strFriendlyName, m_entry.encoder, m_entry.options,
                             m_category == DeviceCategory::VideoCompressor ? MajorType::Video
                                                                           : MajorType::Audio);
    return *filter != nullptr;
}

// Earlier contents of the vector are dropped even when this returns false, which it also does for
// an empty list.
bool DeviceEnumerator::CreateClassEnumerator(DeviceCategory category,
                                             std::vector<Moniker>* monikers) {
    if (!monikers)
        return false;
    monikers->clear();
    const auto catalogue = CurrentCatalogue();
    if (!catalogue)
        return false;
    QStringList found;
    for (auto& entry : catalogue->List(category)) {
        // The name is taken before the entry is moved into its moniker.
        found.append(entry.strFriendlyName);
        monikers->emplace_back(std::move(entry), category);
    }
    qCInfo(platform::LogMedia) << (category == DeviceCategory::VideoCompressor ? "video" : "audio")
                               << "compressors found:" << found;
    return !monikers->empty();
}

} // namespace platform::media
