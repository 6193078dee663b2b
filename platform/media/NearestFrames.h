// Fewer frames a second than the source has: the output's slots lie on a grid from the first
// frame's time, one every 1/rate, and each slot shows the source frame nearest to it, so that a
// picture keeps its moment against the sound. A frame is held until the next one shows whether
// it is the nearer; slots past the source's end stay empty, and a frame nearest to several slots
// (a gap in the source) is shown once.
#pragma once

#include "platform/media/Ffmpeg.h"

namespace platform::media {

class NearestFrames {
public:
    // Times in base; sourceRate (0 when not known) gives the last frame's length.
    NearestFrames(Rational base, Rational rate, Rational sourceRate);

    // Takes a frame; answers the one now due, its time moved onto its slot, or null.
    ff::Frame Push(const AVFrame* frame);
    // At the end of the stream: the held frame when a slot before the end is nearest to it.
    ff::Frame Finish();

private:
    // The slot k's time, exactly, compared with a time given twice (a sum of two times).
    int CompareSlot(int64_t slot, int64_t doubledTime) const;
    ff::Frame Deliver(int64_t limitDoubled, bool inclusive);

    AVRational m_base;
    AVRational m_slot;       // the grid's step as a time base: 1/rate
    AVRational m_sourceStep; // 1/sourceRate, or {0, 1}
    int64_t m_origin = AV_NOPTS_VALUE;
    int64_t m_nextSlot = 0;
    int64_t m_lastStep = 0; // the spacing of the last two frames, in base
    ff::Frame m_held;
};

} // namespace platform::media
