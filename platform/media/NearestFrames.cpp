#include "platform/media/NearestFrames.h"

extern "C" {
#include <libavutil/mathematics.h>
}

namespace platform::media {

NearestFrames::NearestFrames(Rational base, Rational rate, Rational sourceRate)
    : m_base(ff::ToAv(base)), m_slot(AVRational{rate.den, rate.num}),
      m_sourceStep(sourceRate.num > 0 && sourceRate.den > 0
                       ? AVRational{sourceRate.den, sourceRate.num}
                       : AVRational{0, 1}) {}

int NearestFrames::CompareSlot(int64_t slot, int64_t doubledTime) const {
    // slot * step against (doubledTime / 2 - origin), both exact: twice the slot's offset in
    // half-units of the base.
    const AVRational halfBase{m_base.num, m_base.den * 2};
    return av_compare_ts(slot, m_slot, doubledTime - 2 * m_origin, halfBase);
}

// The held frame for the first free slot not later than the limit (given doubled), and every
// other such slot passed over; null when the first free slot is later.
ff::Frame NearestFrames::Deliver(int64_t limitDoubled, bool inclusive) {
    const auto due = [&](int64_t slot) {
        const int c = CompareSlot(slot, limitDoubled);
        return c < 0 || (inclusive && c == 0);
    };
    if (!due(m_nextSlot))
        return nullptr;
    const int64_t slot = m_nextSlot;
    while (due(m_nextSlot))
        ++m_nextSlot;
    ff::Frame frame = std::move(m_held);
    frame->pts = m_origin + av_rescale_q(slot, m_slot, m_base);
    return frame;
}

ff::Frame NearestFrames::Push(const AVFrame* frame) {
    if (frame->pts == AV_NOPTS_VALUE)
        return ff::Frame(av_frame_clone(frame)); // no time to place it by: it goes as it came
    if (m_held && frame->pts <= m_held->pts)
        return nullptr; // a frame out of order or twice: the held one stands for its moment
    ff::Frame due;
    if (m_held) {
        m_lastStep = frame->pts - m_held->pts;
        // A slot up to halfway to this frame is the held frame's; at exactly halfway the
        // earlier frame wins, as rounding half up puts that moment in the later slot's span.
        due = Deliver(m_held->pts + frame->pts, true);
    } else if (m_origin == AV_NOPTS_VALUE) {
        m_origin = frame->pts;
    }
    m_held.reset(av_frame_clone(frame));
    return due;
}

ff::Frame NearestFrames::Finish() {
    if (!m_held)
        return nullptr;
    // The last frame lasts one source frame, or as long as the spacing before it; it is
    // nearest to the slots up to half of that beyond its time, short of the stream's end.
    int64_t length = m_sourceStep.num > 0 ? av_rescale_q(1, m_sourceStep, m_base) : m_lastStep;
    if (length <= 0)
        length = av_rescale_q(1, m_slot, m_base);
    ff::Frame last = Deliver(2 * m_held->pts + length, false);
    m_held.reset();
    return last;
}

} // namespace platform::media
