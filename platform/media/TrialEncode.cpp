#include "platform/media/TrialEncode.h"

#include "platform/base/PathText.h"
#include "platform/media/Ffmpeg.h"
#include "platform/media/FileUrl.h"
#include "platform/media/MediaLimits.h"
#include "platform/media/cinepak/FrameEncoder.h"

#include <sys/stat.h>
#include <vector>

namespace platform::media {

namespace {

struct Decoding {
    ff::InputFormat input;
    ff::CodecContext codec;
    ff::Scaler scaler;
    AVStream* stream = nullptr;
    int width = 0;
    int height = 0;
};

bool OpenVideo(const QByteArray& native, Decoding& d, bool& hasAudio) {
    AVFormatContext* raw = nullptr;
    // AVI only, as the transcode's splitter reads it: nothing else is probed for.
    const std::string url = FileUrlOf({native.constData(), std::size_t(native.size())});
    if (avformat_open_input(&raw, url.c_str(), av_find_input_format("avi"), nullptr) < 0)
        return false;
    d.input.reset(raw);
    if (avformat_find_stream_info(raw, nullptr) < 0)
        return false;
    hasAudio = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
    const AVCodec* decoder = nullptr;
    const int index = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (index < 0 || !decoder)
        return false;
    d.stream = raw->streams[index];
    const AVCodecParameters* par = d.stream->codecpar;
    if (par->width <= 0 || par->height <= 0 || par->width > limits::kMaxDimension ||
        par->height > limits::kMaxDimension ||
        int64_t{par->width} * par->height > limits::kMaxPixels ||
        !cinepak::CanEncodeSize(par->width, par->height))
        return false;
    d.width = par->width;
    d.height = par->height;
    d.codec.reset(avcodec_alloc_context3(decoder));
    if (!d.codec || avcodec_parameters_to_context(d.codec.get(), par) < 0)
        return false;
    d.codec->thread_count = 1; // the trials of several videos run side by side
    return avcodec_open2(d.codec.get(), decoder, nullptr) >= 0;
}

int64_t FrameCount(const Decoding& d, double seconds) {
    if (d.stream->nb_frames > 0)
        return d.stream->nb_frames;
    const AVRational rate =
        d.stream->avg_frame_rate.num > 0 ? d.stream->avg_frame_rate : d.stream->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0 || seconds <= 0)
        return 0;
    return static_cast<int64_t>(seconds * av_q2d(rate) + 0.5);
}

// The next decoded frame of the stream; false at its end or on an error.
bool NextFrame(Decoding& d, AVPacket* packet, AVFrame* frame) {
    for (;;) {
        const int got = avcodec_receive_frame(d.codec.get(), frame);
        if (got == 0)
            return true;
        if (got != AVERROR(EAGAIN))
            return false;
        bool sent = false;
        while (!sent) {
            if (av_read_frame(d.input.get(), packet) < 0) {
                avcodec_send_packet(d.codec.get(), nullptr); // drain what it holds
                sent = true;
                break;
            }
            if (packet->stream_index == d.stream->index)
                sent = avcodec_send_packet(d.codec.get(), packet) >= 0;
            av_packet_unref(packet);
        }
    }
}

// The scaler takes JPEG's full-range formats as the plain ones with the range given, as the
// transcode's converter gives it.
AVPixelFormat PlainFormat(AVPixelFormat format, bool& fullRange) {
    switch (format) {
    case AV_PIX_FMT_YUVJ420P:
        fullRange = true;
        return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
        fullRange = true;
        return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
        fullRange = true;
        return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
        fullRange = true;
        return AV_PIX_FMT_YUV440P;
    default:
        return format;
    }
}

} // namespace

TrialEncodeEstimate EstimateCinepakVideo(const QString& path, int runs, int framesPerRun,
                                         const std::atomic<bool>* cancel) {
    TrialEncodeEstimate estimate;
    const QByteArray native = platform::NativePath(path);
    struct stat info {};
    if (::stat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode) || runs <= 0 ||
        framesPerRun <= 0)
        return estimate;
    Decoding d;
    if (!OpenVideo(native, d, estimate.hasAudio))
        return estimate;
    const AVFormatContext* input = d.input.get();
    if (d.stream->duration > 0)
        estimate.durationSeconds = d.stream->duration * av_q2d(d.stream->time_base);
    else if (input->duration > 0)
        estimate.durationSeconds = static_cast<double>(input->duration) / AV_TIME_BASE;
    estimate.frames = FrameCount(d, estimate.durationSeconds);
    if (estimate.frames <= 0)
        return estimate;

    cinepak::FrameEncoder encoder(d.width, d.height);
    std::vector<uint8_t> rgb(static_cast<std::size_t>(d.width) * 3 * d.height);
    std::vector<uint8_t> packetBytes;
    ff::Packet packet = ff::MakePacket();
    ff::Frame frame = ff::MakeFrame();
    int64_t bytes = 0;
    int64_t encoded = 0;
    const int64_t start = d.stream->start_time != AV_NOPTS_VALUE ? d.stream->start_time : 0;
    for (int run = 0; run < runs; ++run) {
        // Runs centred in equal parts of the stream; a short video is one run from its start.
        if (estimate.frames > int64_t{runs} * framesPerRun && d.stream->duration > 0) {
            const int64_t at = start + d.stream->duration * (2 * run + 1) / (2 * runs);
            if (av_seek_frame(d.input.get(), d.stream->index, at, AVSEEK_FLAG_BACKWARD) < 0)
                break;
            avcodec_flush_buffers(d.codec.get());
        } else if (run > 0) {
            break;
        }
        encoder.Restart();
        for (int i = 0; i < framesPerRun; ++i) {
            if (cancel && cancel->load())
                return TrialEncodeEstimate{};
            if (!NextFrame(d, packet.get(), frame.get()))
                break;
            if (frame->width != d.width || frame->height != d.height)
                return TrialEncodeEstimate{};
            bool fullRange = frame->color_range == AVCOL_RANGE_JPEG;
            const AVPixelFormat source =
                PlainFormat(static_cast<AVPixelFormat>(frame->format), fullRange);
            d.scaler.reset(sws_getCachedContext(d.scaler.release(), d.width, d.height, source,
                                                d.width, d.height, AV_PIX_FMT_RGB24, SWS_BICUBIC,
                                                nullptr, nullptr, nullptr));
            if (!d.scaler)
                return TrialEncodeEstimate{};
            const int* coefficients = sws_getCoefficients(SWS_CS_DEFAULT);
            sws_setColorspaceDetails(d.scaler.get(), coefficients, fullRange ? 1 : 0, coefficients,
                                     0, 0, 1 << 16, 1 << 16);
            uint8_t* planes[1] = {rgb.data()};
            const int strides[1] = {d.width * 3};
            sws_scale(d.scaler.get(), frame->data, frame->linesize, 0, d.height, planes, strides);
            av_frame_unref(frame.get());
            if (!encoder.Encode(rgb.data(), strides[0], i == 0, packetBytes, cancel))
                return TrialEncodeEstimate{};
            bytes += static_cast<int64_t>(packetBytes.size());
            ++encoded;
        }
    }
    if (encoded == 0)
        return TrialEncodeEstimate{};
    estimate.videoBytes = bytes * estimate.frames / encoded;
    estimate.ok = true;
    return estimate;
}

} // namespace platform::media
