#include "platform/media/NearestFrames.h"

extern "C" {
#include <libavutil/mathematics.h>
}

namespace platform::media {

NearestFrames::NearestFrames(Rational base, Rational rate, Rational sourceRate, int64_t origin)
    : m_base(ff::ToAv(base)), m_step(AVRational{rate.den, rate.num}),
      m_sourceStep(sourceRate.num > 0 && sourceRate.den > 0
                       ? AVRational{sourceRate.den, sourceRate.num}
                       : AVRational{0, 1}),
      m_origin(origin) {}

int64_t NearestFrames::SlotOf(int64_t pts) const {
    return av_rescale_q_rnd(pts - m_origin, m_base, m_step, AV_ROUND_NEAR_INF);
}

int64_t NearestFrames::DistanceTo(int64_t slot, int64_t pts) const {
    // Both sides times base.num * step.den: whole numbers for the times of a stream of any
    // length a file can hold.
    const int64_t at = (pts - m_origin) * m_base.num * m_step.den;
    const int64_t slotAt = slot * m_step.num * m_base.den;
    return at > slotAt ? at - slotAt : slotAt - at;
}

// The held frame, at its slot's time.
ff::Frame NearestFrames::Release() {
    ff::Frame frame = std::move(m_held);
    frame->pts = m_origin + av_rescale_q(m_heldSlot, m_step, m_base);
    return frame;
}

ff::Frame NearestFrames::Push(const AVFrame* frame) {
    if (frame->pts == AV_NOPTS_VALUE)
        return ff::Frame(av_frame_clone(frame)); // no time to place it by: it goes as it came
    if (m_held && frame->pts <= m_held->pts)
        return nullptr; // a frame out of order or twice: the held one stands for its moment
    if (m_origin == AV_NOPTS_VALUE)
        m_origin = frame->pts;
    const int64_t slot = SlotOf(frame->pts);
    ff::Frame due;
    if (m_held) {
        m_lastSpacing = frame->pts - m_held->pts;
        // In the same slot the nearer frame stays (the earlier at equal distance); a frame of a
        // later slot lets the held one go.
        if (slot == m_heldSlot && DistanceTo(slot, frame->pts) >= DistanceTo(slot, m_held->pts))
            return nullptr;
        if (slot != m_heldSlot)
            due = Release();
    }
    m_held.reset(av_frame_clone(frame));
    m_heldSlot = slot;
    return due;
}

ff::Frame NearestFrames::Finish() {
    if (!m_held)
        return nullptr;
    // The stream ends one source frame (or the spacing before) after the last frame's time.
    int64_t length = m_sourceStep.num > 0 ? av_rescale_q(1, m_sourceStep, m_base) : m_lastSpacing;
    if (length <= 0)
        length = av_rescale_q(1, m_step, m_base);
    if (av_compare_ts(m_heldSlot, m_step, m_held->pts + length - m_origin, m_base) >= 0) {
        m_held.reset();
        return nullptr;
    }
    return Release();
}

} // namespace platform::media
