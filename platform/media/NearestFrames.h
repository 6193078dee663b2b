// Fewer frames a second than the source has: the output's slots lie on a grid from the first
// frame's time, one every 1/rate. Each source frame belongs to the slot nearest its time, and a
// slot shows the nearest of its frames, so that no picture moves by more than half a slot against
// the sound; a slot no frame belongs to shows none (the one before lasts), and none past the
// source's end shows a frame. A frame is held until the next one shows whether it is the nearer.
#pragma once

#include "platform/media/Ffmpeg.h"

namespace platform::media {

class NearestFrames {
public:
    // Times in base; sourceRate (0 when not known) gives the last frame's length. The grid
    // starts at origin when one is given (a stretch of a longer stream), else at the first
    // frame's time.
    NearestFrames(Rational base, Rational rate, Rational sourceRate,
                  int64_t origin = AV_NOPTS_VALUE);

    // Takes a frame; answers the one now due, its time moved onto its slot, or null.
    ff::Frame Push(const AVFrame* frame);
    // At the end of the stream: the held frame, when its slot is before the end.
    ff::Frame Finish();

private:
    // The slot nearest a time (half-way goes to the later slot).
    int64_t SlotOf(int64_t pts) const;
    // How far a time lies from a slot, in units that compare exactly.
    int64_t DistanceTo(int64_t slot, int64_t pts) const;
    ff::Frame Release();

    AVRational m_base;
    AVRational m_step;       // the grid's step as a time base: 1/rate
    AVRational m_sourceStep; // 1/sourceRate, or {0, 1}
    int64_t m_origin = AV_NOPTS_VALUE;
    int64_t m_lastSpacing = 0; // of the last two frames, in base
    ff::Frame m_held;
    int64_t m_heldSlot = 0;
};

} // namespace platform::media
