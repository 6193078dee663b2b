// The presentation time of each decoded frame, guessed from the timestamps its packet carried
// as FFmpeg guesses it for one decoder (its best-effort timestamp): the packets' own times
// while they rise, their decoding times once those have risen more reliably. Kept by whoever
// sees every frame of the stream in order, so that frames decoded by several decoders, each
// seeing only some of the packets, are timed as one decoder seeing them all would time them.
#pragma once

#include <cstdint>

namespace platform::media {

class TimestampGuess {
public:
    // The time for the next frame in stream order, from its packet's pts and dts (either may be
    // AV_NOPTS_VALUE).
    int64_t Next(int64_t pts, int64_t dts);

private:
    int64_t m_llFaultyPts = 0;
    int64_t m_llFaultyDts = 0;
    int64_t m_llLastPts = INT64_MIN;
    int64_t m_llLastDts = INT64_MIN;
};

} // namespace platform::media
