#include "platform/media/Compressor.h"

#include "platform/base/Diagnostics.h"
#include "platform/media/Ffmpeg.h"
#include "platform/media/FitForMail.h"
#include "platform/media/QualityProperty.h"
#include "platform/media/SegmentedCoding.h"
#include "platform/media/StageThread.h"
#include "platform/media/cinepak/CinepakCompressor.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform::media {

namespace {

QByteArray ErrorText(int rc) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(rc, text, sizeof text);
    return QByteArray(text);
}

// Frames waiting for the encoder's thread: a few let decoding and scaling run ahead of it
// (the encoder holds its own look-ahead besides); sound frames are small.
constexpr size_t kQueuedVideoFrames = 4;
constexpr size_t kQueuedAudioFrames = 32;

// Searches an FFmpeg list that is closed by the value end. A null list gives false, so callers for
// which no list means no restriction test for null first.
bool ListHas(const int* list, int value, int end) {
    for (; list && *list != end; ++list)
        if (*list == value)
            return true;
    return false;
}

class Compressor : public Filter, private SegmentedCoding {
public:
    Compressor(const QString& name, const AVCodec* codec, EncoderOptions options, MajorType major)
        : Filter(name), m_pCodec(codec), m_given(options), m_fit(FitForMail::Take(options)),
          m_options(std::move(options)), m_major(major),
          m_input(AddPin(PinDirection::Input, QStringLiteral("Input"))),
          m_output(AddPin(PinDirection::Output, QStringLiteral("Output"))) {}

protected:
    // The output has no type to offer until OnConnect has filled m_encoded.
    std::vector<MediaType> MediaTypesOf(const Pin& pin) const override {
        if (&pin == &m_output && m_input.IsConnected() && m_encoded.parameters)
            return {m_encoded};
        return {};
    }

    bool Accepts(const Pin& pin, const MediaType& type) const override {
        if (&pin != &m_input || type.subtype != Subtype::Uncompressed || type.majortype != m_major)
            return false;
        // When fitting for mail, m_fit decides on the format as well, and the encoder's own pixel
        // format list is not consulted.
        if (m_major == MajorType::Video && m_fit.Active())
            return type.video.width > 0 && type.video.height > 0 && m_fit.Fits(type.video);
        // An encoder without a pixel format list takes any format that is known, that is, not
        // negative.
        if (m_major == MajorType::Video)
            return type.video.width > 0 && type.video.height > 0 &&
                   (m_pCodec->pix_fmts ? ListHas(reinterpret_cast<const int*>(m_pCodec->pix_fmts),
                                                 type.video.pixelFormat, AV_PIX_FMT_NONE)
                                       : type.video.pixelFormat >= 0);
        const AudioFormat& a = type.audio;
        if (a.sampleRate <= 0 || a.channels <= 0 || a.sampleFormat < 0)
            return false;
        if (m_pCodec->sample_fmts && !ListHas(reinterpret_cast<const int*>(m_pCodec->sample_fmts),
                                              a.sampleFormat, AV_SAMPLE_FMT_NONE))
            return false;
        // A null list of rates or layouts rules nothing out here; an encoder that is choosier than
        // its lists shows it when it is opened.
        if (m_pCodec->supported_samplerates &&
            !ListHas(m_pCodec->supported_samplerates, a.sampleRate, 0))
            return false;
        return !m_pCodec->ch_layouts || LayoutSupported(a);
    }

    // Changes the offered type as little as the encoder allows, then puts it through Accepts. The
    // proposal is written before that last test, so it counts just when the answer is true.
    bool Propose(const Pin& pin, const MediaType& offered, MediaType* proposal) const override {
        if (&pin != &m_input || offered.majortype != m_major)
            return false;
        MediaType type = offered;
        // The proposal describes raw frames, so the codec and parameters of a compressed offer are
        // dropped.
        type.subtype = Subtype::Uncompressed;
        type.codec = AV_CODEC_ID_NONE;
        type.parameters.reset();
        if (m_major == MajorType::Video && m_fit.Active()) {
            m_fit.Size(offered.video, &type.video.width, &type.video.height);
            type.video.rotation = 0;
            type.video.frameRate = m_fit.Rate(offered.video.frameRate);
            type.video.pixelFormat = AV_PIX_FMT_YUV420P;
        } else if (m_major == MajorType::Video) {
            if (m_pCodec->pix_fmts) {
                // FFmpeg picks the listed format that loses least from the source. An unknown
                // source is treated as YUV 4:2:0.
                const auto source = offered.video.pixelFormat >= 0
                                        ? static_cast<AVPixelFormat>(offered.video.pixelFormat)
                                        : AV_PIX_FMT_YUV420P;
                type.video.pixelFormat =
                    avcodec_find_best_pix_fmt_of_list(m_pCodec->pix_fmts, source, 0, nullptr);
            } else if (type.video.pixelFormat < 0) {
                type.video.pixelFormat = AV_PIX_FMT_YUV420P;
            }
        } else {
            AudioFormat& a = type.audio;
            // A listed sample format is kept; otherwise the encoder's first one is used. The
            // 16-bit fallback below serves an unknown format when there is no list.
            if (m_pCodec->sample_fmts &&
                !ListHas(reinterpret_cast<const int*>(m_pCodec->sample_fmts), a.sampleFormat,
                         AV_SAMPLE_FMT_NONE))
                a.sampleFormat = m_pCodec->sample_fmts[0];
            if (a.sampleFormat < 0)
                a.sampleFormat = AV_SAMPLE_FMT_S16;
            if (m_pCodec->ch_layouts && !LayoutSupported(a)) {
                const AVChannelLayout& first = m_pCodec->ch_layouts[0];
                a.channels = first.nb_channels;
                // The mask is valid for layouts in native order alone; 0 stands for no known mask.
                a.channelMask = first.order == AV_CHANNEL_ORDER_NATIVE ? first.u.mask : 0;
            }
            // The rate comes last because trying rates may open the encoder, which needs the
            // sample format and channels settled above.
            if (!ChooseSampleRate(type))
                return false;
        }
        *proposal = type;
        return Accepts(pin, type);
    }

    bool OnConnect(Pin& pin, const MediaType& type) override {
        if (&pin != &m_input)
            return true;
        // The encoder is opened once here to learn what it will produce (the mux needs it to
        // accept the connection); the run opens a fresh one.
        ff::CodecContext probe = OpenEncoder(type);
        if (!probe)
            return false;
        AVCodecParameters* parameters = avcodec_parameters_alloc();
        if (!parameters)
            return false;
        const bool ok = avcodec_parameters_from_context(parameters, probe.get()) >= 0;
        m_encoded = MediaType{};
        if (ok) {
            m_encoded.majortype = m_major;
            m_encoded.subtype = Subtype::Compressed;
            m_encoded.codec = m_pCodec->id;
            m_encoded.video = type.video;
            m_encoded.video.pixelFormat = -1;
            m_encoded.audio = type.audio;
            m_encoded.timeBase = ff::FromAv(OutputBase(probe->time_base));
            m_encoded.duration = type.duration;
            m_encoded.parameters = ff::ShareParameters(parameters);
        }
        avcodec_parameters_free(&parameters);
        return ok && m_encoded.parameters;
    }

    void OnDisconnect(Pin& pin) override {
        if (&pin == &m_input)
            m_encoded = MediaType{};
    }

    // A copy for mail is coded in stretches where the splitter finds that faster.
    SegmentedCoding* QuerySegmentedCoding() override {
        return m_major == MajorType::Video && m_fit.Active() ? this : nullptr;
    }

    std::shared_ptr<Filter> MakeCopy() const override {
        auto copy = std::make_shared<Compressor>(Name(), m_pCodec, m_given, m_major);
        copy->m_quality.SetQuality(m_quality.Quality());
        return copy;
    }

    MediaType CodedType() const override { return m_encoded; }

    bool DeliverCoded(AVPacket* packet) override { return m_output.Deliver(packet); }

    // The quality is read when an encoder is opened, so a change during a run has no effect on
    // that run.
    std::shared_ptr<VideoCompression> VideoCompressionOf(const Pin& pin) override {
        if (&pin != &m_output || m_major != MajorType::Video)
            return nullptr;
        return m_quality.SharedBy(*this);
    }

    bool Receive(Pin&, AVFrame* frame) override {
        // The encoder reads as many planes and pixels as the connection settled; a frame of
        // any other shape ends the run rather than be read past its end.
        if (!MatchesConnection(frame)) {
            qCInfo(platform::LogMedia)
                << Name() << "ends the run: a frame's shape or format differs"
                << "from the connection's";
            return false;
        }
        // The encoder is opened at the first frame of a run and kept until Release.
        if (!m_context && !Start())
            return false;
        if (m_major == MajorType::Video)
            return EncodeVideo(frame);
        // These encoders take frames of any length, so no queue is needed. Timestamps count
        // samples from the first frame, and the times of later frames are not used.
        if (m_context->frame_size <= 0 ||
            (m_pCodec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) {
            if (m_llNextPts == AV_NOPTS_VALUE)
                m_llNextPts = FirstAudioPts(frame);
            frame->pts = m_llNextPts;
            m_llNextPts += frame->nb_samples;
            return Encode(frame);
        }
        return QueueAudio(frame);
    }

    // The queued samples have to go in before the null frame, after which the encoder accepts no
    // more. If no frame came there is no encoder, and just the end is passed on.
    bool EndOfStream(Pin&) override {
        if (m_context) {
            if (m_fifo && av_audio_fifo_size(m_fifo.get()) > 0 && !SendAudioBlocks(true))
                return false;
            if (!Encode(nullptr))
                return false;
        }
        return m_output.DeliverEndOfStream();
    }

    void Release() override {
        m_encoding.reset(); // before the encoder it drives
        m_context.reset();
        m_fifo.reset();
        m_llNextPts = AV_NOPTS_VALUE;
    }

private:
    // For audio the rate, channel count and sample format have to match, but the length may vary
    // from frame to frame.
    bool MatchesConnection(const AVFrame* frame) const {
        const MediaType& type = m_input.ConnectionMediaType();
        if (m_major == MajorType::Video)
            return frame->width == type.video.width && frame->height == type.video.height &&
                   frame->format == type.video.pixelFormat;
        return frame->sample_rate == type.audio.sampleRate &&
               frame->ch_layout.nb_channels == type.audio.channels &&
               frame->format == type.audio.sampleFormat && frame->nb_samples >= 0;
    }

    // The supported rate nearest to the offered one. Some encoders list no rates but take
    // only some (GSM: 8000 Hz only); for those the common rates are tried by opening.
    bool ChooseSampleRate(MediaType& type) const {
        std::vector<int> rates;
        if (m_pCodec->supported_samplerates) {
            for (const int* r = m_pCodec->supported_samplerates; *r; ++r)
                rates.push_back(*r);
        } else {
            // The offered rate is put first, and being nearest to itself it is also tried first.
            rates = {type.audio.sampleRate, 8000, 11025, 16000, 22050, 32000, 44100, 48000};
        }
        const int offered = type.audio.sampleRate;
        // For an offer of 44100 and a list of 8000, 16000, 32000 and 48000, the 48000 comes first,
        // 3900 away. Equal distances keep the list's order.
        std::stable_sort(rates.begin(), rates.end(), [offered](int x, int y) {
            return std::abs(x - offered) < std::abs(y - offered);
        });
        for (int rate : rates) {
            type.audio.sampleRate = rate;
            type.timeBase = Rational{1, rate};
            // Listed rates are trusted without a trial. With no list and an offer of 44100, an
            // encoder for 8000 alone refuses 48000, 32000 and the others before 8000 opens. An
            // unknown offered rate of 0 is skipped.
            if (rate > 0 && (m_pCodec->supported_samplerates || OpenEncoder(type, true)))
                return true;
        }
        return false;
    }

    // The channel count has to match; masks are compared just when both sides have one. Six
    // channels with mask 0x3F do not match a listed six with 0x60F, but six with mask 0 do. The
    // list ends at a layout without channels.
    bool LayoutSupported(const AudioFormat& a) const {
        for (const AVChannelLayout* l = m_pCodec->ch_layouts; l && l->nb_channels; ++l)
            if (l->nb_channels == a.channels &&
                (!a.channelMask || l->order != AV_CHANNEL_ORDER_NATIVE ||
                 l->u.mask == a.channelMask))
                return true;
        return false;
    }

    ff::CodecContext OpenEncoder(const MediaType& type, bool bTrial = false) const {
        ff::CodecContext context(avcodec_alloc_context3(m_pCodec));
        if (!context)
            return nullptr;
        // A refusal while trying is expected, not news; an encoder's running commentary (x264's
        // settings and statistics, AAC's average quantiser) is kept out of the host's output,
        // its warnings are not.
        context->log_level_offset = bTrial ? 64 : AV_LOG_VERBOSE - AV_LOG_INFO;
        if (m_major == MajorType::Video) {
            context->width = type.video.width;
            context->height = type.video.height;
            context->pix_fmt = static_cast<AVPixelFormat>(type.video.pixelFormat);
            // One tick per frame: AVI stores one chunk per tick.
            const Rational rate = type.video.frameRate;
            context->time_base = rate.num > 0 && rate.den > 0 ? AVRational{rate.den, rate.num}
                                                              : ff::ToAv(type.timeBase);
            if (context->time_base.num <= 0 || context->time_base.den <= 0)
                context->time_base = AVRational{1, 25};
            if (rate.num > 0 && rate.den > 0)
                context->framerate = ff::ToAv(rate);
            if (m_fit.Active()) {
                // The rate is held over every two seconds of the copy, not only on average over
                // a long one: an encoder left to average spends far more on a short or grainy
                // clip than its rate says, and the message grows beyond what was foreseen.
                context->bit_rate = m_fit.BitRate(context->width, context->height);
                context->rc_max_rate = context->bit_rate;
                context->rc_buffer_size = int(std::min<int64_t>(INT_MAX, 2 * context->bit_rate));
                // A stretch coded beside others keeps the encoder's own count of threads, as
                // one run over the whole stream has it: x264's rate control spends less the
                // more frames it codes at once, and on fewer threads a stretch came out up to a
                // tenth larger than the whole stream's copy.
            }
            if (const double quality = m_quality.Quality(); quality >= 0.0) {
                context->flags |= AV_CODEC_FLAG_QSCALE;
                const double scale = 1.0 + (1.0 - std::min(quality, 1.0)) * 30.0;
                context->global_quality = static_cast<int>(FF_QP2LAMBDA * scale);
            }
        } else {
            context->sample_rate = type.audio.sampleRate;
            context->sample_fmt = static_cast<AVSampleFormat>(type.audio.sampleFormat);
            AVChannelLayout layout = ff::LayoutOf(type.audio);
            av_channel_layout_copy(&context->ch_layout, &layout);
            av_channel_layout_uninit(&layout);
            context->time_base = AVRational{1, type.audio.sampleRate};
        }
        AVDictionary* options = nullptr;
        for (const auto& [key, value] : m_options)
            av_dict_set(&options, key.constData(), value.constData(), 0);
        const int rc = avcodec_open2(context.get(), m_pCodec, &options);
        av_dict_free(&options);
        if (rc < 0 && !bTrial)
            qCInfo(platform::LogMedia) << Name() << "cannot be opened:" << ErrorText(rc);
        return rc < 0 ? nullptr : std::move(context);
    }

    bool Start() {
        const MediaType& type = m_input.ConnectionMediaType();
        m_context = OpenEncoder(type);
        if (!m_context)
            return false;
        m_inputBase = type.timeBase;
        if (m_major == MajorType::Audio && m_context->frame_size > 0) {
            m_fifo.reset(av_audio_fifo_alloc(m_context->sample_fmt,
                                             m_context->ch_layout.nb_channels,
                                             m_context->frame_size * 4));
            if (!m_fifo)
                return false;
        }
        m_llLastPts = AV_NOPTS_VALUE;
        m_llOrigin = AV_NOPTS_VALUE;
        m_llOutputOffset = 0;
        m_llFirstTick = INT64_MIN;
        m_llLastTick = INT64_MAX;
        // A stretch of a longer stream counts its ticks from that stream's first frame.
        m_stretch = KeepsOrigin() && m_inputBase.num > 0 ? type.segment : StreamSegment{};
        if (m_stretch.origin != StreamSegment::kNone)
            SetOrigin(m_stretch.origin);
        // A thread the system refuses leaves the coding on the streaming thread.
        m_encoding = std::make_unique<StageThread<ff::Packet>>(
            m_major == MajorType::Video ? kQueuedVideoFrames : kQueuedAudioFrames,
            [this](ff::Frame frame, std::vector<ff::Packet>& packets) {
                return Code(frame.get(), packets);
            });
        if (!m_encoding->Started())
            m_encoding.reset();
        return true;
    }

    // A fitted copy's frames are counted in ticks from the first frame, which keeps its moment
    // in a finer base for the output: a tick of 1/30 s would move a video that starts 23 ms
    // after its sound (as Matroska files often do) to 33 ms. Other encoders' output keeps the
    // ticks (an AVI stores one chunk per tick).
    bool KeepsOrigin() const { return m_major == MajorType::Video && m_fit.Active(); }

    static int64_t OutputSteps(AVRational tick) {
        constexpr int64_t kStepsPerTick = 1000;
        return std::clamp<int64_t>(INT32_MAX / std::max(1, tick.den), 1, kStepsPerTick);
    }

    AVRational OutputBase(AVRational tick) const {
        return KeepsOrigin() ? AVRational{tick.num, int(tick.den * OutputSteps(tick))} : tick;
    }

    void MoveToOutput(AVPacket* packet) const {
        const int64_t steps = OutputSteps(m_context->time_base);
        if (packet->pts != AV_NOPTS_VALUE)
            packet->pts = packet->pts * steps + m_llOutputOffset;
        if (packet->dts != AV_NOPTS_VALUE)
            packet->dts = packet->dts * steps + m_llOutputOffset;
        packet->duration *= steps;
    }

    // The time of the first frame of the stream: the copy's ticks count from it, and so do the
    // ticks a stretch codes.
    void SetOrigin(int64_t origin) {
        m_llOrigin = origin;
        m_llOutputOffset =
            av_rescale_q(origin, ff::ToAv(m_inputBase), OutputBase(m_context->time_base));
        if (!m_stretch.IsStretch())
            return;
        // The stretches part between ticks: one from a keyframe codes the ticks after the
        // keyframe's own, as the frames of a tick may lie on both sides of the keyframe and only
        // the stretch before has decoded them all.
        const auto tick = [&](int64_t pts) {
            return av_rescale_q(pts - origin, ff::ToAv(m_inputBase), m_context->time_base);
        };
        if (m_stretch.from != StreamSegment::kNone)
            m_llFirstTick = tick(m_stretch.from) + 1;
        if (m_stretch.to != StreamSegment::kNone)
            m_llLastTick = tick(m_stretch.to);
    }

    bool EncodeVideo(AVFrame* frame) {
        int64_t pts = frame->pts;
        if (KeepsOrigin() && pts != AV_NOPTS_VALUE && m_inputBase.num > 0) {
            if (m_llOrigin == AV_NOPTS_VALUE)
                SetOrigin(pts);
            pts -= m_llOrigin;
        }
        if (pts != AV_NOPTS_VALUE && m_inputBase.num > 0)
            pts = av_rescale_q(pts, ff::ToAv(m_inputBase), m_context->time_base);
        if (m_stretch.IsStretch() && (pts == AV_NOPTS_VALUE || pts < m_llFirstTick))
            return true; // another stretch codes it
        if (pts == AV_NOPTS_VALUE)
            pts = m_llLastPts == AV_NOPTS_VALUE ? 0 : m_llLastPts + 1;
        if (m_llLastPts != AV_NOPTS_VALUE && pts <= m_llLastPts)
            pts = m_llLastPts + 1; // two frames may not share a tick
        // Nor may a stretch's last frame, moved on to the next tick, take the next stretch's.
        if (pts > m_llLastTick)
            return true;
        m_llLastPts = pts;
        frame->pts = pts;
        frame->pict_type = AV_PICTURE_TYPE_NONE;
        return Encode(frame);
    }

    // Audio timestamps are counted in samples from the first frame's time.
    int64_t FirstAudioPts(const AVFrame* frame) const {
        if (frame->pts == AV_NOPTS_VALUE || m_inputBase.num <= 0 || m_inputBase.den <= 0)
            return 0;
        // The audio time base is one sample: 500 ms at 48000 Hz becomes 24000.
        return av_rescale_q(frame->pts, ff::ToAv(m_inputBase), m_context->time_base);
    }

    bool QueueAudio(AVFrame* frame) {
        // Taken before the samples are queued, because the blocks made from them are stamped from
        // this value.
        if (m_llNextPts == AV_NOPTS_VALUE)
            m_llNextPts = FirstAudioPts(frame);
        if (av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(frame->extended_data),
                                frame->nb_samples) < frame->nb_samples)
            return false;
        return SendAudioBlocks(false);
    }

    // Feeds the encoder whole frames from the queue; at the end the last partial frame is
    // padded with silence, since the encoder takes only whole frames.
    bool SendAudioBlocks(bool last) {
        // With a frame size of 1152 and 3000 samples queued, two blocks go out and 696 samples
        // wait. At the end those 696 are followed by 456 samples of silence.
        const int size = m_context->frame_size;
        while (av_audio_fifo_size(m_fifo.get()) >= size ||
               (last && av_audio_fifo_size(m_fifo.get()) > 0)) {
            // Each block is a new frame, since the encoder may hold on to the buffers of one it
            // was sent.
            ff::Frame block = ff::MakeFrame();
            if (!block)
                return false;
            block->nb_samples = size;
            block->format = m_context->sample_fmt;
            block->sample_rate = m_context->sample_rate;
            av_channel_layout_copy(&block->ch_layout, &m_context->ch_layout);
            if (av_frame_get_buffer(block.get(), 0) < 0)
                return false;
            // Silence goes in first and the read overwrites the start, so whatever a short read
            // does not reach stays silent.
            av_samples_set_silence(block->extended_data, 0, size, block->ch_layout.nb_channels,
                                   m_context->sample_fmt);
            if (av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(block->extended_data),
                                   size) < 0)
                return false;
            block->pts = m_llNextPts;
            m_llNextPts += size;
            if (!Encode(block.get()))
                return false;
        }
        return true;
    }

    // The frame (null: the end) to the encoder; the packets it has ready go on.
    bool Encode(AVFrame* frame) {
        std::vector<ff::Packet> packets;
        const bool ok = m_encoding ? m_encoding->Send(frame) && m_encoding->Collect(packets, !frame)
                                   : Code(frame, packets);
        for (const ff::Packet& packet : packets)
            if (!DeliverPacket(packet.get()))
                return false;
        return ok;
    }

    // The frame (null: the end) through the encoder, and the packets it gives back.
    bool Code(const AVFrame* frame, std::vector<ff::Packet>& packets) const {
        if (const int rc = avcodec_send_frame(m_context.get(), frame); rc < 0) {
            qCInfo(platform::LogMedia) << Name() << "refused a frame:" << ErrorText(rc);
            return false;
        }
        for (;;) {
            ff::Packet packet = ff::MakePacket();
            if (!packet)
                return false;
            const int rc = avcodec_receive_packet(m_context.get(), packet.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return true;
            if (rc < 0) {
                qCInfo(platform::LogMedia) << Name() << "failed to encode:" << ErrorText(rc);
                return false;
            }
            packets.push_back(std::move(packet));
        }
    }

    bool DeliverPacket(AVPacket* packet) {
        if (m_major == MajorType::Video && packet->duration <= 0)
            packet->duration = 1;
        if (KeepsOrigin())
            MoveToOutput(packet);
        return m_output.Deliver(packet);
    }

    const AVCodec* m_pCodec;
    EncoderOptions m_given; // as the catalogue gave them, for copies
    FitForMail m_fit;
    EncoderOptions m_options;
    MajorType m_major;
    Pin& m_input;
    Pin& m_output;
    MediaType m_encoded;
    QualityProperty m_quality;
    Rational m_inputBase;
    ff::CodecContext m_context;
    ff::AudioFifo m_fifo;
    int64_t m_llNextPts = AV_NOPTS_VALUE;
    int64_t m_llLastPts = AV_NOPTS_VALUE;
    int64_t m_llOrigin = AV_NOPTS_VALUE; // the first frame's time, in the input's base
    int64_t m_llOutputOffset = 0;        // the same in the output's
    // A stretch of a longer stream: the ticks it codes.
    StreamSegment m_stretch;
    int64_t m_llFirstTick = INT64_MIN;
    int64_t m_llLastTick = INT64_MAX;
    // Last: the thread that drives m_context while the run lasts goes before it.
    std::unique_ptr<StageThread<ff::Packet>> m_encoding;
};

} // namespace

std::shared_ptr<Filter> MakeCompressor(const QString& friendlyName, const QByteArray& encoder,
                                       const EncoderOptions& options, MajorType major) {
    // This name is dealt with before FFmpeg is asked, and the options are not passed on. Asking
    // for it as audio gives null.
    if (encoder == kOwnCinepakEncoder)
        return major == MajorType::Video ? MakeCinepakCompressor(friendlyName) : nullptr;
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder.constData());
    const AVMediaType kind = major == MajorType::Video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
    // The kind is checked too, because the lookup goes by name and would also find a video encoder
    // for an audio request.
    if (!codec || codec->type != kind) {
        qCInfo(platform::LogMedia) << "no compressor" << friendlyName << ": FFmpeg has no"
                                   << encoder << "encoder of that kind";
        return nullptr;
    }
    return std::make_shared<Compressor>(friendlyName, codec, options, major);
}

} // namespace platform::media
