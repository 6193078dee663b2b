#include "platform/media/FormatConverter.h"

#include "platform/media/Ffmpeg.h"
#include "platform/media/NearestFrames.h"
#include "platform/media/StageThread.h"
#include "platform/media/ToneMap.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <memory>

namespace platform::media {

namespace {

// The key a cached scaler is kept under: a difference in any field means a new scaler. Colour
// range and matrix are not part of it and are tracked beside it.
struct ScalerShape {
    int srcWidth = 0, srcHeight = 0;
    AVPixelFormat srcFormat = AV_PIX_FMT_NONE;
    int dstWidth = 0, dstHeight = 0;
    AVPixelFormat dstFormat = AV_PIX_FMT_NONE;
    bool operator==(const ScalerShape&) const = default;
};

// Pictures above 1280 x 720 are scaled in slices over the cores the process may use: a frame
// of full HD scaled on one core alone takes longer than the encoder's share of it. Smaller ones
// take one thread, which keeps up with the encoder (at 1280 x 720, about 0.4 ms a frame, where
// waking a thread per core for its slice and waiting for the last of them took twice that on a
// busy machine); libswscale 6's sliced set-up also leaves a few frames unfreed for some source
// formats, which then happens only once per large video.
constexpr int64_t kSlicedScalingPixels = 1280 * 720 + 1;

// Frames waiting for the converting thread: a few let the decoder run ahead of it.
constexpr size_t kQueuedFrames = 4;

// shareOfCpus: the threads a large picture is scaled on (0: one per core).
ff::Scaler MakeScaler(const ScalerShape& shape, int shareOfCpus) {
    const int64_t pixels = int64_t(std::max(shape.srcWidth, shape.dstWidth)) *
                           std::max(shape.srcHeight, shape.dstHeight);
    const int threads = pixels >= kSlicedScalingPixels ? std::max(0, shareOfCpus) : 1;
    ff::Scaler scaler(sws_alloc_context());
    SwsContext* c = scaler.get();
    if (!c || av_opt_set_int(c, "srcw", shape.srcWidth, 0) < 0 ||
        av_opt_set_int(c, "srch", shape.srcHeight, 0) < 0 ||
        av_opt_set_int(c, "src_format", shape.srcFormat, 0) < 0 ||
        av_opt_set_int(c, "dstw", shape.dstWidth, 0) < 0 ||
        av_opt_set_int(c, "dsth", shape.dstHeight, 0) < 0 ||
        av_opt_set_int(c, "dst_format", shape.dstFormat, 0) < 0 ||
        av_opt_set_int(c, "sws_flags", SWS_BICUBIC, 0) < 0 ||
        av_opt_set_int(c, "threads", threads, 0) < 0 || sws_init_context(c, nullptr, nullptr) < 0)
        return nullptr;
    return scaler;
}

class FormatConverter : public Filter {
public:
    explicit FormatConverter(const MediaType& output)
        : Filter(QStringLiteral("Format Converter")), m_target(output),
          m_input(AddPin(PinDirection::Input, QStringLiteral("In"))),
          m_output(AddPin(PinDirection::Output, QStringLiteral("Out"))) {}
    // The layout is a plain C struct that may own a channel map, so it is freed by hand; the other
    // members free themselves.
    ~FormatConverter() override { av_channel_layout_uninit(&m_inLayout); }

protected:
    std::vector<MediaType> MediaTypesOf(const Pin& pin) const override {
        // Nothing can be offered before the input is connected, since duration, frame rate and the
        // video time base are taken from its type.
        if (&pin != &m_output || !m_input.IsConnected())
            return {};
        MediaType type = m_target;
        const MediaType& in = m_input.ConnectionMediaType();
        type.duration = in.duration;
        // Frames are dropped but never repeated: a target of 60 a second on an input of 30 is
        // announced as 30.
        type.video.frameRate = DropsFrames() ? m_target.video.frameRate : in.video.frameRate;
        // Audio is stamped by counting output samples, so its time base is one sample; video
        // frames keep the input's pts and with it the input's time base.
        type.timeBase = m_target.majortype == MajorType::Audio
                            ? Rational{1, m_target.audio.sampleRate}
                            : in.timeBase;
        return {type};
    }

    bool Accepts(const Pin& pin, const MediaType& type) const override {
        // Size, pixel format, sample rate and the like are left open here, because the scaler and
        // resampler are set up from the frames themselves.
        return &pin == &m_input && type.subtype == Subtype::Uncompressed &&
               type.majortype == m_target.majortype;
    }

    bool Receive(Pin&, AVFrame* frame) override {
        if (m_target.majortype != MajorType::Video)
            return Resample(frame);
        // Read before the conversion thread starts, which reads it from then on: the connection's
        // type does not change while it streams.
        if (!m_converting)
            m_nScalerThreads = m_input.ConnectionMediaType().segment.threads;
        if (!DropsFrames())
            return Forward(frame);
        if (!m_nearest) {
            const MediaType& in = m_input.ConnectionMediaType();
            m_nearest = std::make_unique<NearestFrames>(in.timeBase, m_target.video.frameRate,
                                                        in.video.frameRate, in.segment.origin);
        }
        const ff::Frame due = m_nearest->Push(frame);
        return !due || Forward(due.get());
    }

    bool EndOfStream(Pin&) override {
        if (m_resampler && !Flush())
            return false;
        if (m_nearest) {
            const ff::Frame last = m_nearest->Finish();
            if (last && !Forward(last.get()))
                return false;
        }
        if (m_converting && !Forward(nullptr))
            return false;
        return m_output.DeliverEndOfStream();
    }

    void Release() override {
        m_converting.reset(); // before the state it uses
        m_bConvertHere = false;
        m_scaler.reset();
        m_framePool.reset();
        m_resampler.reset();
        av_channel_layout_uninit(&m_inLayout);
        m_llNextPts = AV_NOPTS_VALUE;
        m_nearest.reset();
        m_turning.reset();
        m_hdrToRgb.reset();
        m_rgbToYuv.reset();
    }

private:
    // A target of fewer frames a second than the input keeps the frame nearest each of its
    // slots.
    bool DropsFrames() const {
        const Rational in = m_input.ConnectionMediaType().video.frameRate;
        const Rational out = m_target.video.frameRate;
        // Compares out < in by cross-multiplying in 64 bits, so 30000/1001 against 30/1 is told
        // apart exactly. An unknown rate on either side means no frame is dropped.
        return in.num > 0 && in.den > 0 && out.num > 0 && out.den > 0 &&
               int64_t(out.num) * in.den < int64_t(in.num) * out.den;
    }

    bool Convert(AVFrame* frame) {
        if (!Turn())
            return Scale(frame);
        const ff::Frame turned = ScaledAndTurned(frame);
        return turned && m_output.Deliver(turned.get());
    }

    // The frame converted as a frame of its own (a reference to it when it is the target's).
    ff::Frame Converted(AVFrame* in) {
        const VideoFormat& out = m_target.video;
        if (Turn())
            return ScaledAndTurned(in);
        if (in->width == out.width && in->height == out.height && in->format == out.pixelFormat)
            return ff::Frame(av_frame_clone(in));
        return ScaledCopy(in);
    }

    // Frames are converted on a thread of their own while the streaming thread decodes the
    // next ones: scaling a large picture, even in slices over the cores, held up the decoder's
    // threads, which wait for the streaming thread to hand them the next packet. With null, the
    // end: every frame still queued is converted and delivered. A thread the system refuses
    // leaves the conversion on the streaming thread.
    bool Forward(AVFrame* frame) {
        if (!m_converting && !m_bConvertHere) {
            m_converting = std::make_unique<StageThread<ff::Frame>>(
                kQueuedFrames, [this](ff::Frame in, std::vector<ff::Frame>& converted) {
                    if (!in)
                        return true;
                    ff::Frame done = Converted(in.get());
                    if (!done)
                        return false;
                    converted.push_back(std::move(done));
                    return true;
                });
            m_bConvertHere = !m_converting->Started();
            if (m_bConvertHere)
                m_converting.reset();
        }
        if (!m_converting)
            return !frame || Convert(frame);
        std::vector<ff::Frame> converted;
        const bool ok = m_converting->Send(frame) && m_converting->Collect(converted, !frame);
        for (const ff::Frame& done : converted)
            if (!m_output.Deliver(done.get()))
                return false;
        return ok;
    }

    // Degrees the input's frames are turned clockwise to stand upright in the target.
    int Turn() const {
        const int in = m_input.ConnectionMediaType().video.rotation;
        // The remainder of a negative number is negative in C++, hence the added 360: an input at
        // 0 and a target at 90 give -90, which becomes 270.
        return ((in - m_target.video.rotation) % 360 + 360) % 360;
    }

    // Scaled to the target's size as stored before the turn, then turned plane by plane.
    ff::Frame ScaledAndTurned(AVFrame* in) {
        const int turn = Turn();
        const bool quarter = turn == 90 || turn == 270;
        const VideoFormat& out = m_target.video;
        if (out.pixelFormat != AV_PIX_FMT_YUV420P)
            return nullptr;
        if (!m_turning) {
            MediaType upright = m_target;
            upright.video.width = quarter ? out.height : out.width;
            upright.video.height = quarter ? out.width : out.height;
            m_turning = std::make_unique<FormatConverter>(upright);
        }
        m_turning->m_nScalerThreads = m_nScalerThreads;
        ff::Frame scaled = m_turning->ScaledCopy(in);
        ff::Frame turned = ff::MakeFrame();
        if (!scaled || !turned)
            return nullptr;
        turned->width = out.width;
        turned->height = out.height;
        turned->format = out.pixelFormat;
        if (av_frame_get_buffer(turned.get(), 0) < 0)
            return nullptr;
        for (int plane = 0; plane < 3; ++plane) {
            const int shift = plane == 0 ? 0 : 1;
            TurnPlane(scaled->data[plane], scaled->linesize[plane], scaled->width >> shift,
                      scaled->height >> shift, turned->data[plane], turned->linesize[plane], turn);
        }
        av_frame_copy_props(turned.get(), in);
        return turned;
    }

    // Width and height are those of the source plane; after a quarter turn the destination is
    // height wide and width high. In a plane 4 wide and 2 high, the top left sample (0, 0) goes to
    // (1, 0), the top right, at 90; to (3, 1) at 180; and to (0, 3), the bottom left, at 270.
    static void TurnPlane(const uint8_t* src, int srcStride, int width, int height, uint8_t* dst,
                          int dstStride, int turn) {
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = src + int64_t(y) * srcStride;
            for (int x = 0; x < width; ++x) {
                int dx = x, dy = y;
                if (turn == 90) {
                    dx = height - 1 - y;
                    dy = x;
                } else if (turn == 180) {
                    dx = width - 1 - x;
                    dy = height - 1 - y;
                } else if (turn == 270) {
                    dx = y;
                    dy = width - 1 - x;
                }
                dst[int64_t(dy) * dstStride + dx] = row[x];
            }
        }
    }

    // Decided by the transfer curve alone, PQ or HLG. A frame with BT.2020 colours but another
    // curve is not tone mapped and takes the plain path in Scale.
    static bool IsHdr(const AVFrame* in) {
        return in->color_trc == AVCOL_TRC_SMPTE2084 || in->color_trc == AVCOL_TRC_ARIB_STD_B67;
    }

    // An HDR frame: scaled into 16-bit R'G'B', its light mapped into standard video's range
    // and colours, then made 8-bit YUV of HD video.
    bool ScaleHdr(AVFrame* in, AVPixelFormat source, bool fullRange, bool bKeep) {
        const VideoFormat& out = m_target.video;
        const HdrTransfer transfer =
            in->color_trc == AVCOL_TRC_SMPTE2084 ? HdrTransfer::Pq : HdrTransfer::Hlg;
        if (!m_toneMapper || transfer != m_hdrTransfer) {
            m_toneMapper = std::make_unique<ToneMapper>(transfer);
            m_hdrTransfer = transfer;
        }
        const ScalerShape toRgb{in->width, in->height, source,
                                out.width, out.height, AV_PIX_FMT_GBRP16};
        const ScalerShape toYuv{out.width, out.height, AV_PIX_FMT_GBRP,
                                out.width, out.height, AV_PIX_FMT_YUV420P};
        if (!m_hdrToRgb || !(toRgb == m_hdrShape) || fullRange != m_bHdrFullRange) {
            m_hdrToRgb = MakeScaler(toRgb, m_nScalerThreads);
            m_hdrShape = toRgb;
            m_bHdrFullRange = fullRange;
            if (m_hdrToRgb)
                sws_setColorspaceDetails(m_hdrToRgb.get(), sws_getCoefficients(SWS_CS_BT2020),
                                         fullRange ? 1 : 0, sws_getCoefficients(SWS_CS_BT2020), 1,
                                         0, 1 << 16, 1 << 16);
        }
        if (!m_rgbToYuv || !(toYuv == m_rgbShape)) {
            m_rgbToYuv = MakeScaler(toYuv, m_nScalerThreads);
            m_rgbShape = toYuv;
            if (m_rgbToYuv)
                sws_setColorspaceDetails(m_rgbToYuv.get(), sws_getCoefficients(SWS_CS_ITU709), 1,
                                         sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16,
                                         1 << 16);
        }
        ff::Frame wide = ff::MakeFrame(), mapped = ff::MakeFrame(), converted = ff::MakeFrame();
        if (!m_hdrToRgb || !m_rgbToYuv || !wide || !mapped || !converted)
            return false;
        const auto allocate = [&out](AVFrame* frame, AVPixelFormat format) {
            frame->width = out.width;
            frame->height = out.height;
            frame->format = format;
            return av_frame_get_buffer(frame, 0) >= 0;
        };
        if (!allocate(wide.get(), AV_PIX_FMT_GBRP16) || !allocate(mapped.get(), AV_PIX_FMT_GBRP) ||
            !allocate(converted.get(), AV_PIX_FMT_YUV420P) ||
            sws_scale_frame(m_hdrToRgb.get(), wide.get(), in) < 0)
            return false;
        const uint16_t* planes[3] = {reinterpret_cast<const uint16_t*>(wide->data[0]),
                                     reinterpret_cast<const uint16_t*>(wide->data[1]),
                                     reinterpret_cast<const uint16_t*>(wide->data[2])};
        m_toneMapper->Map(planes, wide->linesize, mapped->data, mapped->linesize, out.width,
                          out.height);
        if (sws_scale_frame(m_rgbToYuv.get(), converted.get(), mapped.get()) < 0)
            return false;
        av_frame_copy_props(converted.get(), in);
        converted->colorspace = AVCOL_SPC_BT709;
        converted->color_primaries = AVCOL_PRI_BT709;
        converted->color_trc = AVCOL_TRC_BT709;
        converted->color_range = AVCOL_RANGE_MPEG;
        if (bKeep) {
            m_scaledCopy = std::move(converted);
            return true;
        }
        return m_output.Deliver(converted.get());
    }

    // The frame scaled to the target, as a frame of its own.
    ff::Frame ScaledCopy(AVFrame* in) {
        // True asks Scale to leave its result in m_scaledCopy; moving it out leaves the member
        // empty for the next frame.
        if (!Scale(in, true))
            return nullptr;
        return std::move(m_scaledCopy);
    }

    bool Scale(AVFrame* in, bool bKeep = false) {
        const VideoFormat& out = m_target.video;
        if (in->width == out.width && in->height == out.height && in->format == out.pixelFormat &&
            !bKeep)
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
        if (IsHdr(in) && out.pixelFormat == AV_PIX_FMT_YUV420P)
            return ScaleHdr(in, source, fullRange, bKeep);
        const ScalerShape shape{in->width, in->height, source,
                                out.width, out.height, static_cast<AVPixelFormat>(out.pixelFormat)};
        const bool fresh = !m_scaler || !(shape == m_shape);
        if (fresh) {
            m_scaler = MakeScaler(shape, m_nScalerThreads);
            m_shape = shape;
        }
        ff::Frame converted = ff::MakeFrame();
        if (!m_scaler || !converted)
            return false;
        // Wide-gamut sources (10-bit HDR from phones) are taken with their own matrix into the
        // one of HD video, so the 8-bit copy's colours are not washed out.
        const bool wide = in->colorspace == AVCOL_SPC_BT2020_NCL;
        if (fresh || fullRange != m_bFullRange || wide != m_bWide) {
            const int* coefficients = sws_getCoefficients(SWS_CS_DEFAULT);
            const int* from = wide ? sws_getCoefficients(SWS_CS_BT2020) : coefficients;
            const int* to = wide ? sws_getCoefficients(SWS_CS_ITU709) : coefficients;
            sws_setColorspaceDetails(m_scaler.get(), from, fullRange ? 1 : 0, to, 0, 0, 1 << 16,
                                     1 << 16);
            m_bFullRange = fullRange;
            m_bWide = wide;
        }
        converted->width = out.width;
        converted->height = out.height;
        converted->format = out.pixelFormat;
        if (!TakePooledBuffer(converted.get()) ||
            sws_scale_frame(m_scaler.get(), converted.get(), in) < 0)
            return false;
        av_frame_copy_props(converted.get(), in);
        if (wide) {
            converted->colorspace = AVCOL_SPC_BT709;
            converted->color_primaries = AVCOL_PRI_BT709;
            converted->color_trc = AVCOL_TRC_BT709;
        }
        if (bKeep) {
            m_scaledCopy = std::move(converted);
            return true;
        }
        return m_output.Deliver(converted.get());
    }

    // A buffer for the frame from a pool of buffers of its size that go round: a large
    // picture's buffer allocated afresh for every frame costs the streaming thread page faults,
    // and when freed, the flush of every thread's view of its pages.
    bool TakePooledBuffer(AVFrame* frame) {
        constexpr int kAlign = 64;
        const auto format = static_cast<AVPixelFormat>(frame->format);
        // The bytes of all planes together, with lines padded to 64: 1280 x 720 in 4:2:0 takes
        // 1382400.
        const int size = av_image_get_buffer_size(format, frame->width, frame->height, kAlign);
        if (size <= 0)
            return false;
        // Buffers of one pool all have the same size, so a new size needs a new pool. The byte
        // count is enough as a key, since the planes are laid out afresh for each frame.
        if (!m_framePool || size != m_nPooledSize) {
            m_framePool.reset(av_buffer_pool_init(size_t(size) + kAlign, nullptr));
            m_nPooledSize = size;
        }
        if (!m_framePool)
            return false;
        // One buffer holds all planes, and the frame's reference owns it. It returns to the pool
        // when the last reference is dropped, so frames still held further on are not overwritten.
        frame->buf[0] = av_buffer_pool_get(m_framePool.get());
        return frame->buf[0] &&
               av_image_fill_arrays(frame->data, frame->linesize, frame->buf[0]->data, format,
                                    frame->width, frame->height, kAlign) >= 0;
    }

    bool Resample(AVFrame* in) {
        const AudioFormat& out = m_target.audio;
        // An empty frame is no error: it is skipped before its format is looked at and does not
        // disturb the resampler.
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
            // The resampler keeps its own copy of the layout, so this one is freed whether or not
            // the call succeeded.
            av_channel_layout_uninit(&outLayout);
            m_resampler.reset(context);
            if (rc < 0 || swr_init(m_resampler.get()) < 0)
                return false;
            // Copied rather than pointed to, because the frame's layout goes away with the frame.
            // The old copy is freed first.
            av_channel_layout_uninit(&m_inLayout);
            if (av_channel_layout_copy(&m_inLayout, &in->ch_layout) < 0)
                return false;
            m_nInFormat = in->format;
            m_nInRate = in->sample_rate;
            // Only the first frame's time is used; from then on the clock counts output samples. A
            // pts of 90000 at a base of 1/90000 starts it at 48000 for 48000 Hz. It runs on
            // through a change of input format, so the new resampler's output follows the old
            // one's without a break.
            if (m_llNextPts == AV_NOPTS_VALUE) {
                const Rational inBase = m_input.ConnectionMediaType().timeBase;
                m_llNextPts =
                    in->pts == AV_NOPTS_VALUE || inBase.num <= 0 || inBase.den <= 0
                        ? 0
                        : av_rescale_q(in->pts, ff::ToAv(inBase), AVRational{1, out.sampleRate});
            }
        }
        // extended_data has a pointer for every channel, while data stops at eight, too few for
        // planar audio with more.
        return Convert(in->extended_data, in->nb_samples);
    }

    bool SameAudioFormat(const AVFrame* in) const {
        return in->format == m_nInFormat && in->sample_rate == m_nInRate &&
               av_channel_layout_compare(&in->ch_layout, &m_inLayout) == 0;
    }

    // No data and zero samples tell the resampler that no input follows and that it should give
    // out what it has buffered.
    bool Flush() { return Convert(nullptr, 0); }

    bool Convert(uint8_t** data, int samples) {
        const AudioFormat& out = m_target.audio;
        for (;;) {
            // An upper bound that includes samples held from earlier calls: 1024 samples from
            // 44100 to 48000 Hz make about 1115, and the room may be larger.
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
            // On a flush this means the resampler is empty. With input it means that the samples
            // were too few to give any output yet and are held for the next call.
            if (n == 0)
                return true;
            // The buffer was made for the upper bound; the frame must state what was really
            // written, and the clock moves on by the same number.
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
    ff::Scaler m_scaler;
    ScalerShape m_shape;        // what m_scaler was made for
    ff::BufferPool m_framePool; // buffers of the scaled frames
    int m_nPooledSize = 0;      // the size of each
    bool m_bFullRange = false;
    bool m_bWide = false;
    std::unique_ptr<NearestFrames> m_nearest;   // picks the frames kept, when some are dropped
    std::unique_ptr<FormatConverter> m_turning; // scales for the turn, when frames are turned
    ff::Frame m_scaledCopy;
    // HDR frames: to 16-bit R'G'B', the tone mapper, and back to 8-bit YUV.
    ff::Scaler m_hdrToRgb;
    ScalerShape m_hdrShape;
    bool m_bHdrFullRange = false;
    ff::Scaler m_rgbToYuv;
    ScalerShape m_rgbShape;
    std::unique_ptr<ToneMapper> m_toneMapper;
    HdrTransfer m_hdrTransfer = HdrTransfer::Pq;
    ff::Resampler m_resampler;
    AVChannelLayout m_inLayout{}; // what the resampler was set up for
    int m_nInFormat = -1;
    int m_nInRate = 0;
    int64_t m_llNextPts = AV_NOPTS_VALUE;
    bool m_bConvertHere = false; // no thread could be had: frames are converted as they come
    int m_nScalerThreads = 0;    // a large picture's scaling threads; 0: one per core
    // Last: the thread goes before the state it uses.
    std::unique_ptr<StageThread<ff::Frame>> m_converting;
};

} // namespace

// Gives an empty pointer for a target that cannot be converted to. Sizes and sample rate must be
// positive because they become scaler dimensions and a time base's denominator. Frame rate is not
// checked: one that is not set just means no frames are dropped.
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
