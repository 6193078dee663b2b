/*
 * Binds the named compressor, joins it to a splitter and a packet counter in one graph, and runs
 * that same graph once for each sampled stretch. BuildGraph also notes the picture stream's type
 * and whether there is sound, from which TrialEncodeVideo works out the stream's length in frames
 * before it runs anything. The stretch must be set on the splitter before each run. The counter is
 * read once, after the last run, and its mean packet size is multiplied by the frame count.
 */
#include "platform/media/TrialEncode.h"

#include "platform/base/Diagnostics.h"
#include "platform/base/PathText.h"
#include "platform/media/AviSplitter.h"
#include "platform/media/DeviceCatalogue.h"
#include "platform/media/FileSource.h"
#include "platform/media/FilterGraph.h"
#include "platform/media/GraphRun.h"
#include "platform/media/PacketCounter.h"

#include <cmath>

namespace platform::media {

namespace {

struct TrialGraph {
    std::shared_ptr<FilterGraph> graph;
    std::shared_ptr<FileSplitter> splitter;
    std::shared_ptr<PacketCounter> counter;
    MediaType video;
    bool hasAudio = false;
};

// File Source, AVI Splitter, then the splitter's first picture stream through the decoder and
// converter the graph places to the compressor, and the compressor into a Packet Counter.
bool BuildGraph(const QString& path, const QString& videoCompressor, TrialGraph& trial) {
    // The compressor is looked up and bound first, so a name that is not listed fails before a
    // graph is made or the file loaded.
    const auto entry = FindCompressorEntry(DeviceCategory::VideoCompressor, videoCompressor);
    std::shared_ptr<Filter> compressor;
    if (!entry || !Moniker(*entry, DeviceCategory::VideoCompressor).BindToObject(&compressor))
        return false;
    trial.graph = FilterGraph::Create();
    auto source = std::make_shared<FileSource>();
    trial.splitter = std::make_shared<AviSplitter>();
    trial.counter = std::make_shared<PacketCounter>();
    if (!trial.graph->AddFilter(source) || !trial.graph->AddFilter(trial.splitter) ||
        !trial.graph->AddFilter(compressor) || !trial.graph->AddFilter(trial.counter) ||
        !source->Load(path) ||
        !trial.graph->Connect(FirstFreePin(source, PinDirection::Output),
                              FirstFreePin(trial.splitter, PinDirection::Input)))
        return false;
    std::shared_ptr<Pin> picture;
    // The loop goes on after the picture is found, because a sound stream may come after it; each
    // pin is judged by its first media type.
    for (const auto& pin : trial.splitter->EnumPins()) {
        if (pin->QueryDirection() != PinDirection::Output)
            continue;
        const std::vector<MediaType> types = pin->EnumMediaTypes();
        if (types.empty())
            continue;
        if (types.front().majortype == MajorType::Video && !picture) {
            picture = pin;
            trial.video = types.front();
        } else if (types.front().majortype == MajorType::Audio) {
            trial.hasAudio = true;
        }
    }
    return picture &&
           trial.graph->Connect(picture, FirstFreePin(compressor, PinDirection::Input)) &&
           trial.graph->Connect(FirstFreePin(compressor, PinDirection::Output),
                                FirstFreePin(trial.counter, PinDirection::Input));
}

} // namespace

TrialEncodeEstimate TrialEncodeVideo(const QString& path, const QString& videoCompressor, int runs,
                                     int framesPerRun, const std::atomic<bool>* cancel) {
    TrialEncodeEstimate estimate;
    if (runs <= 0 || framesPerRun <= 0)
        return estimate;
    TrialGraph trial;
    if (!BuildGraph(path, videoCompressor, trial)) {
        qCInfo(platform::LogMedia) << "no trial encode of" << platform::FileNameOf(path)
                                   << ": its transcoding graph could not be built";
        return estimate;
    }
    const Rational rate = trial.video.video.frameRate;
    if (trial.video.duration <= 0 || rate.num <= 0 || rate.den <= 0)
        return estimate;
    estimate.durationSeconds = double(trial.video.duration) / kUnitsPerSecond;
    // Rounded to the nearest frame: 10 s at 30000/1001 is 299.7, so 300 frames.
    estimate.frames = std::llround(estimate.durationSeconds * rate.num / rate.den);
    estimate.hasAudio = trial.hasAudio;
    if (estimate.frames <= 0)
        return estimate;

    // Stretches centred in equal parts of the stream; a short video is one stretch from its
    // start.
    const bool spread = estimate.frames > int64_t{runs} * framesPerRun;
    for (int run = 0; run < (spread ? runs : 1); ++run) {
        // Three runs start at 1/6, 1/2 and 5/6 of the duration. With 100 frames per run this needs
        // at least 301 frames; 300 or fewer give the single stretch from 0.
        const int64_t start = spread ? trial.video.duration * (2 * run + 1) / (2 * runs) : 0;
        trial.splitter->SetStretch(start, framesPerRun);
        const RunEnd end = RunToEnd(*trial.graph, cancel);
        // A cancelled trial gives back a blank estimate, without the length and sound already
        // filled in.
        if (end == RunEnd::Cancelled)
            return TrialEncodeEstimate{};
        if (end == RunEnd::Failed)
            break; // the stretches coded so far still tell
    }
    // Zero packets, as when the first run fails before coding anything, would make the division
    // below impossible.
    const int64_t packets = trial.counter->Packets();
    if (packets == 0)
        return TrialEncodeEstimate{};
    // Multiplying first keeps the fraction: 1000 bytes in 3 packets over 300 frames give 100000,
    // while dividing first would give 99900.
    estimate.videoBytes = trial.counter->Bytes() * estimate.frames / packets;
    estimate.ok = true;
    return estimate;
}

} // namespace platform::media
