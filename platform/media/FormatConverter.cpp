#include "platform/media/FormatConverter.h"

#include "platform/media/Ffmpeg.h"

namespace platform::media {

namespace {

class FormatConverter : public Filter {
public:
    explicit FormatConverter(const MediaType& output)
        : Filter(QStringLiteral("Format Converter")), m_target(output),
          m_input(AddPin(PinDirection::Input, QStringLiteral("In"))),
          m_output(AddPin(PinDirection::Output, QStringLiteral("Out"))) {}
    ~FormatConverter() override { av_channel_layout_uninit(&m_inLayout); }

protected:
    std::vector<MediaType> MediaTypesOf(const Pin& pin) const override {
        if (&pin != &m_output || !m_input.IsConnected())
            return {};
        MediaType type = m_target;
        const MediaType& in = m_input.ConnectionMediaType();
        type.duration = in.duration;
        type.video.frameRate = in.video.frameRate;
        type.timeBase = m_target.majortype == MajorType::Audio
                            ? Rational{1, m_target.audio.sampleRate}
                            : in.timeBase;
        return {type};
    }

    bool Accepts(const Pin& pin, const MediaType& type) const override {
        return &pin == &m_input && type.subtype == Subtype::Uncompressed &&
               type.majortype == m_target.majortype;
    }

    bool Receive(Pin&, AVFrame* frame) override {
        return m_target.majortype == MajorType::Video ? Scale(frame) : Resample(frame);
    }

    bool EndOfStream(Pin&) override {
        if (m_resampler && !Flush())
            return false;
        return m_output.DeliverEndOfStream();
    }

    void Release() override {
        m_scaler.reset();
        m_resampler.reset();
        av_channel_layout_uninit(&m_inLayout);
        m_llNextPts = AV_NOPTS_VALUE;
    }

private:
    bool Scale(AVFrame* in) {
        const VideoFormat& out = m_target.video;
        if (in->width == out.width && in->height == out.height && in->format == out.pixelFormat)
            return m_output.Deliver(in);
        // JPEG's full-range formats are named as such only for the scaler's sake: it takes
        // them as the plain formats with the range given.
        bool fullRange = in->color_range == AVCOL_RANGE_JPEG;
        AVPixelFormat source = static_cast<AVPixelFormat>(in->format);
        switch (source) {
        case AV_PIX_FMT_YUVJ420P:
            source = AV_PIX_FMT_YUV420P;
            fullRange = true;
            break;
        case AV_PIX_FMT_YUVJ422P:
            source = AV_PIX_FMT_YUV422P;
            fullRange = true;
            break;
        case AV_PIX_FMT_YUVJ444P:
            source = AV_PIX_FMT_YUV444P;
            fullRange = true;
            break;
        case AV_PIX_FMT_YUVJ440P:
            source = AV_PIX_FMT_YUV440P;
            fullRange = true;
            break;
        default:
            break;
        }
        // The scaler is made again only when the source's shape, format or range changes. The
        // library's cached-context call is no help here: it compares the flags it was given with
        // the ones it keeps, which it amends itself for some formats (4:4:4 to RGB), so it would
        // make a new context for every frame, often at the freed one's address, without the
        // range set on it.
        const ScalerKey key{in->width, in->height, source, fullRange};
        if (!m_scaler || key != m_scalerKey) {
            m_scaler.reset(sws_getContext(in->width, in->height, source, out.width, out.height,
                                          static_cast<AVPixelFormat>(out.pixelFormat), SWS_BICUBIC,
                                          nullptr, nullptr, nullptr));
            if (!m_scaler)
                return false;
            const int* coefficients = sws_getCoefficients(SWS_CS_DEFAULT);
            sws_setColorspaceDetails(m_scaler.get(), coefficients, fullRange ? 1 : 0, coefficients,
                                     0, 0, 1 << 16, 1 << 16);
            m_scalerKey = key;
        }
        ff::Frame converted = ff::MakeFrame();
        if (!converted)
            return false;
        converted->width = out.width;
        converted->height = out.height;
        converted->format = out.pixelFormat;
        if (av_frame_get_buffer(converted.get(), 0) < 0 ||
            sws_scale(m_scaler.get(), in->data, in->linesize, 0, in->height, converted->data,
                      converted->linesize) <= 0)
            return false;
        av_frame_copy_props(converted.get(), in);
        return m_output.Deliver(converted.get());
    }

    bool Resample(AVFrame* in) {
        const AudioFormat& out = m_target.audio;
        if (in->nb_samples <= 0)
            return true;
        if (in->sample_rate <= 0 || in->ch_layout.nb_channels <= 0 || in->format < 0)
            return false;
        // A stream may change its layout, sample format or rate between frames: what the
        // resampler still holds of the old format is drained, then it is set up for the new one.
        if (m_resampler && !SameAudioFormat(in)) {
            if (!Flush())
                return false;
            m_resampler.reset();
        }
        if (!m_resampler) {
            AVChannelLayout outLayout = ff::LayoutOf(out);
            SwrContext* context = nullptr;
            const int rc = swr_alloc_set_opts2(
                &context, &outLayout, static_cast<AVSampleFormat>(out.sampleFormat), out.sampleRate,
                &in->ch_layout, static_cast<AVSampleFormat>(in->format), in->sample_rate, 0,
                nullptr);
            av_channel_layout_uninit(&outLayout);
            m_resampler.reset(context);
            if (rc < 0 || swr_init(m_resampler.get()) < 0)
                return false;
            av_channel_layout_uninit(&m_inLayout);
            if (av_channel_layout_copy(&m_inLayout, &in->ch_layout) < 0)
                return false;
            m_nInFormat = in->format;
            m_nInRate = in->sample_rate;
            if (m_llNextPts == AV_NOPTS_VALUE) {
                const Rational inBase = m_input.ConnectionMediaType().timeBase;
                m_llNextPts =
                    in->pts == AV_NOPTS_VALUE || inBase.num <= 0 || inBase.den <= 0
                        ? 0
                        : av_rescale_q(in->pts, ff::ToAv(inBase), AVRational{1, out.sampleRate});
            }
        }
        return Convert(in->extended_data, in->nb_samples);
    }

    bool SameAudioFormat(const AVFrame* in) const {
        return in->format == m_nInFormat && in->sample_rate == m_nInRate &&
               av_channel_layout_compare(&in->ch_layout, &m_inLayout) == 0;
    }

    bool Flush() { return Convert(nullptr, 0); }

    bool Convert(uint8_t** data, int samples) {
        const AudioFormat& out = m_target.audio;
        for (;;) {
            const int room = swr_get_out_samples(m_resampler.get(), samples);
            if (room <= 0)
                return true;
            ff::Frame converted = ff::MakeFrame();
            if (!converted)
                return false;
            converted->nb_samples = room;
            converted->format = out.sampleFormat;
            converted->sample_rate = out.sampleRate;
            AVChannelLayout layout = ff::LayoutOf(out);
            av_channel_layout_copy(&converted->ch_layout, &layout);
            av_channel_layout_uninit(&layout);
            if (av_frame_get_buffer(converted.get(), 0) < 0)
                return false;
            const int n = swr_convert(m_resampler.get(), converted->data, room,
                                      const_cast<const uint8_t**>(data), samples);
            if (n < 0)
                return false;
            if (n == 0)
                return true;
            converted->nb_samples = n;
            converted->pts = m_llNextPts;
            m_llNextPts += n;
            if (!m_output.Deliver(converted.get()))
                return false;
            if (data) // all input is taken in one call; only a flush loops
                return true;
        }
    }

    MediaType m_target;
    Pin& m_input;
    Pin& m_output;
    // What the scaler was made for.
    struct ScalerKey {
        int width = 0;
        int height = 0;
        AVPixelFormat format = AV_PIX_FMT_NONE;
        bool bFullRange = false;
        bool operator==(const ScalerKey&) const = default;
    };
    ff::Scaler m_scaler;
    ScalerKey m_scalerKey;
    ff::Resampler m_resampler;
    AVChannelLayout m_inLayout{}; // what the resampler was set up for
    int m_nInFormat = -1;
    int m_nInRate = 0;
    int64_t m_llNextPts = AV_NOPTS_VALUE;
};

} // namespace

std::shared_ptr<Filter> MakeConverter(const MediaType& output) {
    if (output.subtype != Subtype::Uncompressed)
        return nullptr;
    if (output.majortype == MajorType::Video &&
        (output.video.width <= 0 || output.video.height <= 0 || output.video.pixelFormat < 0))
        return nullptr;
    if (output.majortype == MajorType::Audio &&
        (output.audio.sampleRate <= 0 || output.audio.channels <= 0 ||
         output.audio.sampleFormat < 0))
        return nullptr;
    if (output.majortype != MajorType::Video && output.majortype != MajorType::Audio)
        return nullptr;
    return std::make_shared<FormatConverter>(output);
}

} // namespace platform::media
