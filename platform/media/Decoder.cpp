#include "platform/media/Decoder.h"

#include "platform/media/Ffmpeg.h"
#include "platform/media/MediaLimits.h"

namespace platform::media {

namespace {

class Decoder : public Filter {
public:
    Decoder(const AVCodec* codec, const MediaType& compressed)
        : Filter(QStringLiteral("%1 Decoder").arg(QString::fromUtf8(codec->name))), m_pCodec(codec),
          m_input(AddPin(PinDirection::Input, QStringLiteral("In"))),
          m_output(AddPin(PinDirection::Output, QStringLiteral("Out"))) {
        m_decoded = compressed;
        m_decoded.subtype = Subtype::Uncompressed;
        m_decoded.codec = AV_CODEC_ID_NONE;
        m_decoded.parameters.reset();
        m_decoded.audio.sampleFormat = -1; // known only once the decoder is open
    }

protected:
    std::vector<MediaType> MediaTypesOf(const Pin& pin) const override {
        if (&pin == &m_output && m_input.IsConnected())
            return {m_decoded};
        return {};
    }

    bool Accepts(const Pin& pin, const MediaType& type) const override {
        return &pin == &m_input && type.subtype == Subtype::Compressed &&
               type.codec == m_pCodec->id && type.parameters;
    }

    bool Receive(Pin&, AVPacket* packet) override {
        if (!m_context && !Open())
            return false;
        // A decoder that holds frames not yet taken takes no more input: those are delivered
        // first, then the packet is sent again.
        int rc = avcodec_send_packet(m_context.get(), packet);
        if (rc == AVERROR(EAGAIN)) {
            if (!Drain())
                return false;
            rc = avcodec_send_packet(m_context.get(), packet);
        }
        // A damaged packet is skipped, as players do; the rest of the stream still plays.
        if (rc < 0)
            return true;
        return Drain();
    }

    bool EndOfStream(Pin&) override {
        if (m_context) {
            avcodec_send_packet(m_context.get(), nullptr);
            if (!Drain())
                return false;
        }
        return m_output.DeliverEndOfStream();
    }

    void Release() override {
        m_context.reset();
        m_frame.reset();
    }

private:
    bool Open() {
        const MediaType& type = m_input.ConnectionMediaType();
        m_context.reset(avcodec_alloc_context3(m_pCodec));
        m_frame = ff::MakeFrame();
        if (!m_context || !m_frame ||
            avcodec_parameters_to_context(m_context.get(), type.parameters.get()) < 0)
            return false;
        m_context->pkt_timebase = ff::ToAv(type.timeBase);
        m_context->thread_count = 0; // as many as useful; frames in flight stay few
        // A frame larger than the file's header said is refused by the decoder before it
        // allocates or decodes a pixel of it.
        // A movie's header may declare frames beyond that bound, as its splitter allows.
        m_context->max_pixels = std::max<int64_t>(
            limits::kMaxPixels, int64_t{type.video.width} * std::max(0, type.video.height));
        if (avcodec_open2(m_context.get(), m_pCodec, nullptr) < 0) {
            m_context.reset();
            return false;
        }
        return true;
    }

    bool Drain() {
        for (;;) {
            const int rc = avcodec_receive_frame(m_context.get(), m_frame.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return true;
            if (rc < 0)
                return true; // a frame that fails to decode is dropped
            m_frame->pts = m_frame->best_effort_timestamp;
            const bool ok = m_output.Deliver(m_frame.get());
            av_frame_unref(m_frame.get());
            if (!ok)
                return false;
        }
    }

    const AVCodec* m_pCodec;
    Pin& m_input;
    Pin& m_output;
    MediaType m_decoded;
    ff::CodecContext m_context;
    ff::Frame m_frame;
};

} // namespace

std::shared_ptr<Filter> MakeDecoder(const MediaType& compressed) {
    if (compressed.subtype != Subtype::Compressed || !compressed.parameters ||
        (compressed.majortype != MajorType::Video && compressed.majortype != MajorType::Audio))
        return nullptr;
    const AVCodec* codec = avcodec_find_decoder(static_cast<AVCodecID>(compressed.codec));
    if (!codec)
        return nullptr;
    return std::make_shared<Decoder>(codec, compressed);
}

} // namespace platform::media
