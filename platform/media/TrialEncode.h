// How large a video's Cinepak stream will be, told from a short trial: a few runs of frames
// sampled over its length are decoded and encoded by our own Cinepak encoder, as the transcode
// would encode them, and the bytes per frame scaled to the whole stream.
#pragma once

#include <QString>
#include <atomic>
#include <cstdint>

namespace platform::media {

struct TrialEncodeEstimate {
    bool ok = false;        // the file's video could be decoded and encoded
    int64_t videoBytes = 0; // the predicted Cinepak frames, every frame of the stream
    int64_t frames = 0;     // frames of the stream
    double durationSeconds = 0;
    bool hasAudio = false; // the file has a sound stream
};

// Reads only a regular file; never blocks on a pipe or device. runs of framesPerRun frames each
// (every run starts with a keyframe, as the encoder's runs do). cancel, when set, ends the
// trial early with ok false.
TrialEncodeEstimate EstimateCinepakVideo(const QString& path, int runs, int framesPerRun,
                                         const std::atomic<bool>* cancel = nullptr);

} // namespace platform::media
