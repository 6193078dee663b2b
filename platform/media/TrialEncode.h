// How large a video's compressed stream will be, told from a short trial: the transcode's own
// graph (the AVI splitter with its checks of the file, the decoder, the format converter and the
// listed compressor) runs over a few stretches sampled over the video's length, and the bytes
// per frame it delivers are scaled to the whole stream.
#pragma once

#include <QString>
#include <atomic>
#include <cstdint>

namespace platform::media {

struct TrialEncodeEstimate {
    bool ok = false;        // the file's video could be decoded and encoded
    int64_t videoBytes = 0; // the predicted compressed frames, every frame of the stream
    int64_t frames = 0;     // frames of the stream
    double durationSeconds = 0;
    bool hasAudio = false; // the file has a sound stream
};

// The trial of the AVI file at path with the video compressor listed under that friendly name:
// runs stretches of framesPerRun frames each, every one started afresh (with a keyframe, as
// the encoder starts a run). A file the splitter refuses is not tried. cancel, when set, ends
// the trial early with ok false.
TrialEncodeEstimate TrialEncodeVideo(const QString& path, const QString& videoCompressor, int runs,
                                     int framesPerRun, const std::atomic<bool>* cancel = nullptr);

} // namespace platform::media
