/*
 * Takes RGB24 frames on its input pin, hands them to a SegmentPipeline and delivers the finished
 * Cinepak packets from its output pin. Connecting the input fixes the crop and the output's media
 * type, which the later steps rely on. The first frame of a run starts the pipeline; each further
 * one first delivers what is ready and waits for room. The end of the stream drains the pipeline
 * before it is passed on, and Release drops the run's state so that the next run starts afresh.
 */
#include "platform/media/cinepak/CinepakCompressor.h"

#include "platform/base/Diagnostics.h"
#include "platform/media/Ffmpeg.h"
#include "platform/media/FilterGraph.h"
#include "platform/media/MediaInterfaces.h"
#include "platform/media/QualityProperty.h"
#include "platform/media/cinepak/SegmentPipeline.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::media {

namespace cinepak {

// A negative quality means none was chosen and gives the default weight; values above 1 count as
// 1.
int LambdaForQuality(double quality) {
    if (quality < 0.0)
        return kDefaultLambda;
    // Each step of 1/8 in quality halves or doubles the weight: 1.0 gives 32, 0.5 the default
    // 512, 0.0 gives 8192.
    const double q = std::min(quality, 1.0);
    // For quality 0.75 the exponent is 8 * 0.25 = 2, so the weight is 32 * 4 = 128.
    return static_cast<int>(std::lround(32.0 * std::exp2(8.0 * (1.0 - q))));
}

// Cuts each side down to a multiple of 4, taking the surplus from both edges: a width of 1366
// codes 1364 pixels from column 1, and 7 codes 4 from column 1, dropping one on the left and two
// on the right. A side under 4 is coded whole, but its copy is declared as 4.
CopyPicture CopyPictureOf(int width, int height) {
    const auto side = [](int n, int* first, int* coded, int* copy) {
        *coded = n >= 4 ? n & ~3 : n;
        *first = (n - *coded) / 2;
        *copy = std::max(*coded, 4);
    };
    CopyPicture picture;
    side(width, &picture.left, &picture.width, &picture.copyWidth);
    side(height, &picture.top, &picture.height, &picture.copyHeight);
    return picture;
}

} // namespace cinepak

namespace {

using cinepak::EncodedPacket;
using cinepak::PipelineSettings;
using cinepak::SegmentPipeline;

class CinepakCompressor : public Filter {
public:
    explicit CinepakCompressor(const QString& name)
        : Filter(name), m_input(AddPin(PinDirection::Input, QStringLiteral("Input"))),
          m_output(AddPin(PinDirection::Output, QStringLiteral("Output"))) {}

protected:
    // The output offers nothing until the input is connected, since its type is derived from the
    // input's; the input has to be connected first.
    std::vector<MediaType> MediaTypesOf(const Pin& pin) const override {
        if (&pin == &m_output && m_input.IsConnected() && m_encoded.parameters)
            return {m_encoded};
        return {};
    }

    bool Accepts(const Pin& pin, const MediaType& type) const override {
        return &pin == &m_input && type.majortype == MajorType::Video &&
               type.subtype == Subtype::Uncompressed &&
               type.video.pixelFormat == AV_PIX_FMT_RGB24 &&
               cinepak::CanEncodeSize(type.video.width, type.video.height);
    }

    // Asks for the offered picture as plain RGB24, keeping its size, rate and time base, so only
    // the pixel format has to be converted. The proposal is written even when the size makes the
    // answer false.
    bool Propose(const Pin& pin, const MediaType& offered, MediaType* proposal) const override {
        if (&pin != &m_input || offered.majortype != MajorType::Video)
            return false;
        MediaType type = offered;
        type.subtype = Subtype::Uncompressed;
        type.codec = AV_CODEC_ID_NONE;
        type.parameters.reset();
        type.video.pixelFormat = AV_PIX_FMT_RGB24;
        *proposal = type;
        if (!cinepak::CanEncodeSize(type.video.width, type.video.height))
            qCInfo(platform::LogMedia) << Name() << "cannot encode a frame of" << type.video.width
                                       << "x" << type.video.height;
        return Accepts(pin, type);
    }

    bool OnConnect(Pin& pin, const MediaType& type) override {
        if (&pin != &m_input)
            return true;
        AVCodecParameters* parameters = avcodec_parameters_alloc();
        if (!parameters)
            return false;
        parameters->codec_type = AVMEDIA_TYPE_VIDEO;
        parameters->codec_id = AV_CODEC_ID_CINEPAK;
        m_picture = cinepak::CopyPictureOf(type.video.width, type.video.height);
        parameters->width = m_picture.copyWidth;
        parameters->height = m_picture.copyHeight;
        parameters->bits_per_coded_sample = 24;
        // One tick per frame: AVI stores one chunk per tick.
        const Rational rate = type.video.frameRate;
        // A rate of 30000/1001 gives a base of 1001/30000. Without a usable rate the input's own
        // base serves, and failing that 1/25.
        Rational base = rate.num > 0 && rate.den > 0 ? Rational{rate.den, rate.num} : type.timeBase;
        if (base.num <= 0 || base.den <= 0)
            base = Rational{1, 25};
        m_encoded = MediaType{};
        m_encoded.majortype = MajorType::Video;
        m_encoded.subtype = Subtype::Compressed;
        m_encoded.codec = AV_CODEC_ID_CINEPAK;
        m_encoded.video = type.video;
        m_encoded.video.width = m_picture.copyWidth;
        m_encoded.video.height = m_picture.copyHeight;
        m_encoded.video.pixelFormat = -1;
        m_encoded.timeBase = base;
        m_encoded.duration = type.duration;
        m_encoded.parameters = ff::ShareParameters(parameters);
        avcodec_parameters_free(&parameters);
        return m_encoded.parameters != nullptr;
    }

    void OnDisconnect(Pin& pin) override {
        if (&pin == &m_input)
            m_encoded = MediaType{};
    }

    // The quality is read once, in Start, so a change made during a run takes effect with the next
    // one.
    std::shared_ptr<VideoCompression> VideoCompressionOf(const Pin& pin) override {
        if (&pin != &m_output)
            return nullptr;
        return m_quality.SharedBy(*this);
    }

    bool Receive(Pin&, AVFrame* frame) override {
        const MediaType& type = m_input.ConnectionMediaType();
        // The crop was computed from the connection's size, so a frame of another size or format
        // would have its pixels read from the wrong places or past its end.
        if (!frame || frame->format != AV_PIX_FMT_RGB24 || frame->width != type.video.width ||
            frame->height != type.video.height || !frame->data[0]) {
            qCInfo(platform::LogMedia)
                << Name() << "ends the run: a frame differs from the connection";
            return false;
        }
        if (!m_pipeline && !Start())
            return false;
        const std::stop_token stop = StopToken();
        // Finished packets go out before each wait: they leave only through DeliverReady, so
        // waiting without it would hold them back while the pipeline is full.
        for (;;) {
            if (!DeliverReady())
                return false;
            if (m_pipeline->HasRoom())
                break;
            if (stop.stop_requested())
                return true; // the source sees the stop and ends the run
            m_pipeline->WaitForRoom(stop);
        }
        // Taken only once there is room, so a frame given up because of a stop uses no tick.
        const int64_t pts = NextPts(frame->pts);
        // Skips the cropped rows by the frame's real stride, which may include padding, and the
        // cropped columns at 3 bytes a pixel.
        const uint8_t* coded = frame->data[0] + ptrdiff_t(m_picture.top) * frame->linesize[0] +
                               ptrdiff_t(m_picture.left) * 3;
        if (std::shared_ptr<const void> owner = ShareBuffer(*frame))
            m_pipeline->Push(std::move(owner), coded, frame->linesize[0], pts);
        else
            m_pipeline->Push(coded, frame->linesize[0], pts);
        return DeliverReady();
    }

    // A run without frames has no pipeline and just passes the end on. Otherwise Finish comes
    // first, then packets are delivered until the pipeline is drained; a stop returns early
    // without passing the end on.
    bool EndOfStream(Pin&) override {
        if (m_pipeline) {
            m_pipeline->Finish();
            const std::stop_token stop = StopToken();
            while (!m_pipeline->Drained()) {
                if (!DeliverReady())
                    return false;
                if (stop.stop_requested())
                    return true;
                m_pipeline->WaitForOutput(stop);
            }
        }
        return m_output.DeliverEndOfStream();
    }

    void Release() override {
        m_pipeline.reset();
        m_packet.reset();
        m_llLastPts = AV_NOPTS_VALUE;
    }

private:
    // Outside a graph the token is empty and never reports a stop.
    std::stop_token StopToken() const {
        return Graph() ? Graph()->StreamingStopToken() : std::stop_token{};
    }

    bool Start() {
        const MediaType& type = m_input.ConnectionMediaType();
        PipelineSettings settings;
        // The pipeline gets the cropped size, not the copy size in the media type; the two differ
        // only for a side under 4.
        settings.width = m_picture.width;
        settings.height = m_picture.height;
        settings.lambda = cinepak::LambdaForQuality(m_quality.Quality());
        m_pipeline = std::make_unique<SegmentPipeline>(settings);
        m_packet = ff::MakePacket();
        m_inputBase = type.timeBase;
        m_llLastPts = AV_NOPTS_VALUE;
        return m_packet != nullptr;
    }

    // A reference to the frame's pixels that keeps them alive, when they are in one reference-
    // counted buffer: its maker gives the buffer out again only once every reference is gone,
    // so the pixels wait to be coded without a copy.
    static std::shared_ptr<const void> ShareBuffer(const AVFrame& frame) {
        // Sharing needs a single buffer, rows stored top down, and all rows of the frame lying
        // inside that buffer; otherwise the caller pushes the bare pointer.
        const AVBufferRef* buffer = frame.buf[0];
        if (!buffer || frame.buf[1] || frame.linesize[0] <= 0 || frame.data[0] < buffer->data ||
            frame.data[0] + size_t(frame.linesize[0]) * size_t(frame.height) >
                buffer->data + buffer->size)
            return nullptr;
        AVBufferRef* reference = av_buffer_ref(buffer);
        if (!reference)
            return nullptr;
        // The deleter ignores the pixel pointer and gives up the buffer reference, so the last
        // holder of the owner releases the buffer.
        return std::shared_ptr<const void>(
            reference->data, [reference](const void*) mutable { av_buffer_unref(&reference); });
    }

    // Converts to the output's ticks and keeps them rising. From a 1/1000 base to 1/25, times 40
    // and 50 both round to tick 1, so the second becomes 2. A frame without a time takes the tick
    // after the last, or 0 at the start.
    int64_t NextPts(int64_t pts) {
        const Rational base = m_encoded.timeBase;
        if (pts != AV_NOPTS_VALUE && m_inputBase.num > 0 && m_inputBase.den > 0)
            pts = av_rescale_q(pts, ff::ToAv(m_inputBase), ff::ToAv(base));
        if (pts == AV_NOPTS_VALUE)
            pts = m_llLastPts == AV_NOPTS_VALUE ? 0 : m_llLastPts + 1;
        if (m_llLastPts != AV_NOPTS_VALUE && pts <= m_llLastPts)
            pts = m_llLastPts + 1; // two frames may not share a tick
        m_llLastPts = pts;
        return pts;
    }

    bool DeliverReady() {
        EncodedPacket encoded;
        while (m_pipeline->Pop(&encoded)) {
            if (av_new_packet(m_packet.get(), static_cast<int>(encoded.bytes.size())) < 0)
                return false;
            std::memcpy(m_packet->data, encoded.bytes.data(), encoded.bytes.size());
            // Both times are equal because Cinepak frames are decoded in the order they are shown.
            m_packet->pts = m_packet->dts = encoded.pts;
            m_packet->duration = 1;
            if (encoded.bKey)
                m_packet->flags |= AV_PKT_FLAG_KEY;
            const bool ok = m_output.Deliver(m_packet.get());
            // Done before the result is checked, so a failed delivery frees the data too; it also
            // clears the key flag before the packet is reused.
            av_packet_unref(m_packet.get());
            if (!ok)
                return false;
        }
        return true;
    }

    Pin& m_input;
    Pin& m_output;
    // Blank while the input is unconnected.
    MediaType m_encoded;
    cinepak::CopyPicture m_picture;
    QualityProperty m_quality;
    Rational m_inputBase;
    std::unique_ptr<SegmentPipeline> m_pipeline;
    ff::Packet m_packet;
    // In the output's time base; AV_NOPTS_VALUE until the run's first frame.
    int64_t m_llLastPts = AV_NOPTS_VALUE;
};

} // namespace

std::shared_ptr<Filter> MakeCinepakCompressor(const QString& friendlyName) {
    return std::make_shared<CinepakCompressor>(friendlyName);
}

} // namespace platform::media
