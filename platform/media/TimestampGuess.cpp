#include "platform/media/TimestampGuess.h"

#include "platform/media/Ffmpeg.h"

namespace platform::media {

int64_t TimestampGuess::Next(int64_t pts, int64_t dts) {
    // Each kind counts the times it failed to rise; the kind that failed less often wins, pts
    // on a tie.
    if (dts != AV_NOPTS_VALUE) {
        m_llFaultyDts += dts <= m_llLastDts;
        m_llLastDts = dts;
    } else if (pts != AV_NOPTS_VALUE) {
        m_llLastDts = pts;
    }
    if (pts != AV_NOPTS_VALUE) {
        m_llFaultyPts += pts <= m_llLastPts;
        m_llLastPts = pts;
    } else if (dts != AV_NOPTS_VALUE) {
        m_llLastPts = dts;
    }
    if ((m_llFaultyPts <= m_llFaultyDts || dts == AV_NOPTS_VALUE) && pts != AV_NOPTS_VALUE)
        return pts;
    return dts;
}

} // namespace platform::media
