/*
 * Small helpers that carry values between FFmpeg's structures and the engine's media types.
 */
#include "platform/media/Ffmpeg.h"

namespace platform::media::ff {

std::shared_ptr<const AVCodecParameters> ShareParameters(const AVCodecParameters* source) {
    AVCodecParameters* copy = avcodec_parameters_alloc();
    if (!copy)
        return nullptr;
    // A null source still gives a valid object, holding FFmpeg's default parameters; null comes
    // back only when allocating or copying fails.
    if (source && avcodec_parameters_copy(copy, source) < 0) {
        avcodec_parameters_free(&copy);
        return nullptr;
    }
    return std::shared_ptr<const AVCodecParameters>(copy, [](const AVCodecParameters* p) {
        auto* owned = const_cast<AVCodecParameters*>(p);
        avcodec_parameters_free(&owned);
    });
}

int64_t ToUnits(int64_t ts, Rational timeBase) {
    if (ts == AV_NOPTS_VALUE || timeBase.num <= 0 || timeBase.den <= 0)
        return -1;
    // Tick 3 in a 1/25 time base is 0.12 s and comes out as 1,200,000 units.
    return av_rescale_q(ts, ToAv(timeBase), AVRational{1, static_cast<int>(kUnitsPerSecond)});
}

AVChannelLayout LayoutOf(const AudioFormat& format) {
    AVChannelLayout layout{};
    // The mask counts only if its channels add up to format.channels; a stereo mask on a
    // six-channel format falls through to the default layout for six.
    if (format.channelMask && av_channel_layout_from_mask(&layout, format.channelMask) == 0 &&
        layout.nb_channels == format.channels)
        return layout;
    av_channel_layout_uninit(&layout);
    av_channel_layout_default(&layout, format.channels);
    return layout;
}

bool AviCanHold(int codecId) {
    const AVOutputFormat* avi = av_guess_format("avi", nullptr, nullptr);
    return avi &&
           avformat_query_codec(avi, static_cast<AVCodecID>(codecId), FF_COMPLIANCE_NORMAL) == 1;
}

} // namespace platform::media::ff
