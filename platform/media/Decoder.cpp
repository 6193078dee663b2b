#include "platform/media/Decoder.h"

#include "platform/base/Diagnostics.h"
#include "platform/base/WorkerThreads.h"
#include "platform/media/Ffmpeg.h"
#include "platform/media/IntraDecodePool.h"
#include "platform/media/JpegShape.h"
#include "platform/media/MediaLimits.h"
#include "platform/media/TimestampGuess.h"

#include <algorithm>
#include <optional>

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
        if (!m_context && !m_pool && !Open())
            return false;
        if (m_pool)
            return ReceiveOnPool(packet);
        return SendAndDrain(packet);
    }

    bool SendAndDrain(AVPacket* packet) {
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
        if (m_pool && !DeliverFromPool(true))
            return false;
        if (m_context) {
            avcodec_send_packet(m_context.get(), nullptr);
            if (!Drain())
                return false;
        }
        return m_output.DeliverEndOfStream();
    }

    void Release() override {
        m_pool.reset();
        m_bPoolLeft = false;
        m_poolShape.reset();
        m_lastPooled.reset();
        m_timestamps.reset();
        m_context.reset();
        m_frame.reset();
    }

private:
    // Frames that stand alone are decoded on a pool when the decoder has no threads of its own;
    // at most this much decoded picture waits to be taken.
    static constexpr size_t kPoolPictureBudget = size_t(24) << 20;
    static constexpr int kMostPoolWorkers = 8;

    bool OpenPool(const MediaType& type) {
        if (!IntraDecodePool::Suits(m_pCodec))
            return false;
        const int workers = std::min(platform::UsableCpus(), kMostPoolWorkers);
        if (workers < 2)
            return false;
        // Two bytes a pixel: 4:2:2, the most an MJPEG camera gives but for 4:4:4.
        const size_t picture = std::max<size_t>(
            size_t(std::max(type.video.width, 1)) * size_t(std::max(type.video.height, 1)) * 2, 1);
        const size_t inFlight =
            std::clamp<size_t>(kPoolPictureBudget / picture, 2, size_t(workers) * 2);
        // No more decoders than packets in flight: another would only hold its buffers.
        auto pool = std::make_unique<IntraDecodePool>(
            m_pCodec, *type.parameters, ff::ToAv(type.timeBase),
            std::min<int>(workers, static_cast<int>(inFlight)), inFlight);
        if (pool->Workers() == 0) {
            qCInfo(platform::LogMedia) << m_pCodec->name
                                       << "decoded on the streaming thread: no decoding thread "
                                          "could be started";
            return false;
        }
        qCInfo(platform::LogMedia) << m_pCodec->name << "frames stand alone: decoded on"
                                   << pool->Workers() << "threads," << inFlight << "in flight";
        m_pool = std::move(pool);
        // Each pool decoder sees only some of the packets: the frames are timed here instead,
        // over every packet in order.
        m_timestamps.emplace();
        m_frame = ff::MakeFrame();
        return m_frame != nullptr;
    }

    bool ReceiveOnPool(AVPacket* packet) {
        while (m_pool->Full())
            if (!DeliverFromPool(false, true))
                return false;
        if (!m_bPoolLeft && LikeTheStream(*packet))
            return m_pool->Submit(packet) && DeliverFromPool(false);
        // What the pool holds goes first, as it decoded it; then one decoder here sees every
        // picture from this one on.
        if (!DeliverFromPool(true))
            return false;
        if (!m_bPoolLeft)
            qCInfo(platform::LogMedia) << m_pCodec->name
                                       << "picture of another shape, or not one whole picture: "
                                          "decoded on the streaming thread from here on";
        m_bPoolLeft = true;
        m_pool.reset();
        return DecodeHere(packet);
    }

    // Delivers the decoded frames in packet order: those ready now, or (waitForOne) at least
    // the oldest packet's, or (all) every packet's.
    bool DeliverFromPool(bool all, bool waitForOne = false) {
        ff::Packet packet;
        std::vector<ff::Frame> frames;
        for (bool wait = all || waitForOne; m_pool->TakeOldest(&packet, &frames, wait);
             wait = all) {
            if (!m_bPoolLeft && frames.size() != 1) {
                qCInfo(platform::LogMedia) << m_pCodec->name
                                           << "picture decoded to no frame: decoded on the "
                                              "streaming thread from here on";
                m_bPoolLeft = true;
            }
            if (m_bPoolLeft) {
                if (!DecodeHere(packet.get()))
                    return false;
                continue;
            }
            for (ff::Frame& frame : frames) {
                frame->pts = m_timestamps->Next(frame->pts, frame->pkt_dts);
                if (!m_output.Deliver(frame.get()))
                    return false;
            }
            m_lastPooled = std::move(packet);
        }
        return true;
    }

    // Whether the packet is one picture of the stream's declared size, sampled as the first.
    bool LikeTheStream(const AVPacket& packet) {
        const std::optional<JpegShape> shape = ReadJpegShape(packet.data, size_t(packet.size));
        if (!shape)
            return false;
        if (!m_poolShape) {
            const MediaType& type = m_input.ConnectionMediaType();
            if (shape->width != type.video.width || shape->height != type.video.height)
                return false;
            m_poolShape = shape;
        }
        return *shape == *m_poolShape;
    }

    // The packet through the decoder on this thread, opened when first needed.
    bool DecodeHere(AVPacket* packet) {
        if (!m_context && !OpenHere(m_input.ConnectionMediaType()))
            return false;
        if (m_lastPooled)
            Prime();
        return SendAndDrain(packet);
    }

    // A decoder that takes over from the pool first decodes the last picture the pool did, and
    // drops its frame: a decoder's state carries over from one picture to the next (MJPEG's
    // takes a first picture shorter than the stream's height for one field of an interlaced
    // frame, and pairs it with the next), so it must go on as the one decoder that had seen
    // every picture before would.
    void Prime() {
        const ff::Packet primer = std::move(m_lastPooled);
        if (avcodec_send_packet(m_context.get(), primer.get()) < 0)
            return;
        while (avcodec_receive_frame(m_context.get(), m_frame.get()) >= 0)
            av_frame_unref(m_frame.get());
    }

    bool Open() {
        const MediaType& type = m_input.ConnectionMediaType();
        if (type.majortype == MajorType::Video && !m_bPoolLeft && OpenPool(type))
            return true;
        return OpenHere(type);
    }

    bool OpenHere(const MediaType& type) {
        m_context.reset(avcodec_alloc_context3(m_pCodec));
        m_frame = ff::MakeFrame();
        if (!m_context || !m_frame ||
            avcodec_parameters_to_context(m_context.get(), type.parameters.get()) < 0)
            return false;
        m_context->pkt_timebase = ff::ToAv(type.timeBase);
        // As many as useful (frames in flight stay few), or a stretch's share of the CPUs.
        m_context->thread_count = type.segment.threads > 0 ? type.segment.threads : 0;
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
            m_frame->pts = m_timestamps ? m_timestamps->Next(m_frame->pts, m_frame->pkt_dts)
                                        : m_frame->best_effort_timestamp;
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
    std::unique_ptr<IntraDecodePool> m_pool;    // instead of m_context, for frames that stand alone
    bool m_bPoolLeft = false;                   // the rest of the stream goes through m_context
    std::optional<JpegShape> m_poolShape;       // the stream's first picture
    ff::Packet m_lastPooled;                    // the last picture the pool decoded
    std::optional<TimestampGuess> m_timestamps; // the frames' times, once the pool is used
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
