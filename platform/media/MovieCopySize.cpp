/*
 * Predicts the size of a movie's MP4 copy by arithmetic: bit rate times duration for each stream,
 * plus a container share counted per frame and per sound packet. EstimateMovieCopy looks up both
 * compressors first, then reads the source's stream types through a small graph that is connected
 * but not run. The video compressor's fit then chooses size, frame rate and bit rate. An early
 * exit leaves ok false.
 */
#include "platform/media/MovieCopySize.h"

#include "platform/base/Diagnostics.h"
#include "platform/base/PathText.h"
#include "platform/media/DeviceCatalogue.h"
#include "platform/media/FileSource.h"
#include "platform/media/FilterGraph.h"
#include "platform/media/FitForMail.h"
#include "platform/media/MovieFilters.h"
#include "platform/media/Pin.h"

#include <algorithm>
#include <cmath>

namespace platform::media {

namespace {

// The movie's headers, the encoder's settings the first frame carries and the boxes around the
// index: about the same for any copy.
constexpr int64_t kMp4Headers = 3072;
// Index entries: a video frame has its size, its display offset (the encoder reorders frames)
// and a share of the chunk and keyframe tables; a sound packet its size.
constexpr int64_t kIndexBytesPerFrame = 12;
constexpr int64_t kIndexBytesPerPacket = 4;
// AAC codes 1024 samples a packet.
constexpr double kSamplesPerAacPacket = 1024;
// libavcodec's bit rate for an encoder given none.
constexpr int64_t kDefaultEncoderBitRate = 200000;

// The first option keyed b wins; without one the default rate is assumed.
int64_t EncoderBitRate(const EncoderOptions& options) {
    for (const auto& [key, value] : options)
        if (key == "b")
            return value.toLongLong();
    return kDefaultEncoderBitRate;
}

// ok means a video type was found; a file with sound alone leaves it false even when hasAudio is
// set.
struct Streams {
    bool ok = false;
    MediaType video;
    MediaType audio;
    bool hasAudio = false;
};

// The offered streams of the movie, read by the Movie Splitter as the transcode reads them.
Streams ReadStreams(const QString& path) {
    Streams streams;
    auto graph = FilterGraph::Create();
    auto source = std::make_shared<FileSource>();
    auto splitter = MakeMovieSplitter();
    if (!graph->AddFilter(source) || !graph->AddFilter(splitter) || !source->Load(path))
        return streams;
    const auto outputs = source->EnumPins();
    const auto inputs = splitter->EnumPins();
    if (outputs.empty() || inputs.empty() || !graph->ConnectDirect(outputs.front(), inputs.front()))
        return streams;
    // Listed afresh after connecting, since the output pins follow from the file's streams. The
    // first video and the first audio type win; later ones and types of neither kind are skipped.
    for (const auto& pin : splitter->EnumPins()) {
        if (pin->QueryDirection() != PinDirection::Output)
            continue;
        for (const MediaType& type : pin->EnumMediaTypes()) {
            if (type.majortype == MajorType::Video && !streams.ok) {
                streams.video = type;
                streams.ok = true;
            } else if (type.majortype == MajorType::Audio && !streams.hasAudio) {
                streams.audio = type;
                streams.hasAudio = true;
            }
        }
    }
    return streams;
}

} // namespace

// For 1800 frames and 2813 packets: 3072 + 21600 + 11252 = 35924 bytes.
int64_t Mp4ContainerBytes(int64_t videoFrames, int64_t audioPackets) {
    return kMp4Headers + videoFrames * kIndexBytesPerFrame + audioPackets * kIndexBytesPerPacket;
}

MovieCopyEstimate EstimateMovieCopy(const QString& path, const QString& videoCompressor,
                                    const QString& audioCompressor) {
    MovieCopyEstimate estimate;
    auto videoEntry = FindCompressorEntry(DeviceCategory::VideoCompressor, videoCompressor);
    const auto audioEntry = FindCompressorEntry(DeviceCategory::AudioCompressor, audioCompressor);
    // The sound compressor is required even for a movie without sound, as the file is not yet
    // read.
    if (!videoEntry || !audioEntry) {
        qCInfo(platform::LogMedia) << "no estimate of the copy of" << platform::FileNameOf(path)
                                   << ": its compressors are not listed";
        return estimate;
    }
    const Streams streams = ReadStreams(path);
    if (!streams.ok || streams.video.duration <= 0) {
        qCInfo(platform::LogMedia) << "no estimate of the copy of" << platform::FileNameOf(path)
                                   << ": its video or its duration cannot be read";
        return estimate;
    }
    const FitForMail fit = FitForMail::Take(videoEntry->options);
    if (!fit.Active()) {
        qCInfo(platform::LogMedia) << "no estimate of the copy of" << platform::FileNameOf(path)
                                   << ": its video compressor sets no bit rate";
        return estimate;
    }
    // The longer stream sets the length. An unknown sound duration is -1, so the video's, already
    // known to be positive, stands.
    int64_t duration = streams.video.duration;
    if (streams.hasAudio)
        duration = std::max(duration, streams.audio.duration);
    estimate.seconds = double(duration) / kUnitsPerSecond;
    estimate.hasAudio = streams.hasAudio;
    // Size comes first, as the bit rate below is asked for the copy's dimensions, not the
    // source's.
    fit.Size(streams.video.video, &estimate.width, &estimate.height);
    const Rational rate = fit.Rate(streams.video.video.frameRate);
    // An unusable rate counts as 0 frames, which drops only the frames' index bytes from the sum.
    const double framesPerSecond = rate.num > 0 && rate.den > 0 ? double(rate.num) / rate.den : 0;

    double bits = double(fit.BitRate(estimate.width, estimate.height)) * estimate.seconds;
    int64_t packets = 0;
    if (streams.hasAudio) {
        bits += double(EncoderBitRate(audioEntry->options)) * estimate.seconds;
        // A partly filled last packet counts whole: 60 s at 48000 Hz is 2812.5, so 2813.
        packets = int64_t(
            std::ceil(estimate.seconds * streams.audio.audio.sampleRate / kSamplesPerAacPacket));
    }
    const auto frames = int64_t(std::ceil(estimate.seconds * framesPerSecond));
    // At 1000000 and 128000 bits a second, 60 s gives 67680000 bits, or 8460000 bytes before the
    // container's share.
    estimate.bytes = int64_t(std::ceil(bits / 8)) + Mp4ContainerBytes(frames, packets);
    estimate.ok = true;
    return estimate;
}

} // namespace platform::media
