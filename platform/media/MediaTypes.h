// Media types as pins offer and accept them: a major type, a subtype and a format block.
#pragma once

#include <cstdint>
#include <memory>

struct AVCodecParameters;

namespace platform::media {

enum class MajorType { Unknown, Video, Audio, Stream };

enum class Subtype {
    Unknown,
    Compressed,   // packets of the codec named by MediaType::codec
    Uncompressed, // decoded frames in the format named by the format block
    AviFile,      // a byte stream holding an AVI file
    MovieFile,    // a byte stream holding an MP4, MOV, 3GP, Matroska or WebM file
};

enum class PinDirection { Input, Output };

struct Rational {
    int num = 0;
    int den = 1;
    bool operator==(const Rational&) const = default;
};

// Time in 100-ns units, the unit of every position and duration the engine answers.
inline constexpr int64_t kUnitsPerSecond = 10'000'000;

struct VideoFormat {
    int width = 0;
    int height = 0;
    int pixelFormat = -1; // AVPixelFormat; -1 when not known before the first frame
    Rational frameRate;
    int rotation = 0; // degrees (0, 90, 180, 270) the frames are turned clockwise for display
};

struct AudioFormat {
    int sampleRate = 0;
    int channels = 0;
    uint64_t channelMask = 0; // native channel order; 0 when unspecified
    int sampleFormat = -1;    // AVSampleFormat; -1 when not known
};

// One of the stretches of a stream that runs of their own code side by side, each from a
// keyframe of the source: the frames shown from `from` up to `to` (times of the stream's
// timeBase; none before the first stretch or after the last), of a stream whose first frame is
// at `origin` (none: the stretch's own first frame is, as in the first stretch), so that every
// stretch places its frames as one run over the whole stream would.
// threads: the share of the CPUs its decoder and scaler take (0: their own choice).
struct StreamSegment {
    static constexpr int64_t kNone = INT64_MIN;
    int64_t origin = kNone;
    int64_t from = kNone;
    int64_t to = kNone;
    int threads = 0;
    bool IsStretch() const { return from != kNone || to != kNone; }
};

struct MediaType {
    MajorType majortype = MajorType::Unknown;
    Subtype subtype = Subtype::Unknown;
    int codec = 0; // AVCodecID of compressed packets
    VideoFormat video;
    AudioFormat audio;
    Rational timeBase;     // unit of the timestamps of samples of this type
    int64_t duration = -1; // length of the stream in 100-ns units, -1 when not known
    // The full codec description of compressed packets (extradata included); shared, read-only.
    std::shared_ptr<const AVCodecParameters> parameters;
    StreamSegment segment; // a stretch coded beside others; inactive for a whole stream
};

} // namespace platform::media
