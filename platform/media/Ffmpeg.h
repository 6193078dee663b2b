// FFmpeg inside the engine: its headers and owning handles for its objects. Not for callers.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/media/MediaTypes.h"

#include <memory>

namespace platform::media::ff {

struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct SwrFree {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct SwsFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct FifoFree {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
struct IoContextFree {
    void operator()(AVIOContext* io) const {
        if (io)
            av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
struct InputFormatFree {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct OutputFormatFree {
    void operator()(AVFormatContext* c) const { avformat_free_context(c); }
};
struct BufferPoolFree {
    // The pool itself goes once the last buffer taken from it is back.
    void operator()(AVBufferPool* p) const { av_buffer_pool_uninit(&p); }
};
struct DictionaryFree {
    void operator()(AVDictionary* d) const { av_dict_free(&d); }
};

using Packet = std::unique_ptr<AVPacket, PacketFree>;
using Frame = std::unique_ptr<AVFrame, FrameFree>;
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextFree>;
using Resampler = std::unique_ptr<SwrContext, SwrFree>;
using Scaler = std::unique_ptr<SwsContext, SwsFree>;
using AudioFifo = std::unique_ptr<AVAudioFifo, FifoFree>;
using IoContext = std::unique_ptr<AVIOContext, IoContextFree>;
using InputFormat = std::unique_ptr<AVFormatContext, InputFormatFree>;
using OutputFormat = std::unique_ptr<AVFormatContext, OutputFormatFree>;
using BufferPool = std::unique_ptr<AVBufferPool, BufferPoolFree>;

inline Packet MakePacket() {
    return Packet(av_packet_alloc());
}
inline Frame MakeFrame() {
    return Frame(av_frame_alloc());
}

// A read-only shared copy of codec parameters.
std::shared_ptr<const AVCodecParameters> ShareParameters(const AVCodecParameters* source);

inline AVRational ToAv(Rational r) {
    return AVRational{r.num, r.den};
}
inline Rational FromAv(AVRational r) {
    return Rational{r.num, r.den};
}

// A timestamp in the given time base as 100-ns units; -1 for AV_NOPTS_VALUE.
int64_t ToUnits(int64_t ts, Rational timeBase);

// The channel layout an audio format describes (native order when a mask is known).
AVChannelLayout LayoutOf(const AudioFormat& format);

// Whether an AVI file can hold packets of this codec.
bool AviCanHold(int codecId);

} // namespace platform::media::ff
