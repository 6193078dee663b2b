// The video format probe over libavformat: the container's headers only, no frame is decoded.
#include "pixkit/PathBytes.h"
#include "pixkit/ZQPixkitU.h"
#include "platform/media/FileUrl.h"
#include "platform/media/MediaLimits.h"
#include "platform/media/RiffChunks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace {

// Probing reads at most this much of a file, and gives up after this long, junk or not.
constexpr int64_t kProbeBytes = 1 << 20;
constexpr auto kProbeTime = std::chrono::seconds(5);
// AVI only: the videos it is asked about are AVI files, and the transcoding engine reads no other
// container. Other demuxers allocate what a file's tables claim before reading them (a MOV key
// frame table of a few bytes may claim 1.5 GB), and the RIFF check below covers AVI alone.
constexpr char kFormat[] = "avi";

struct Deadline {
    std::chrono::steady_clock::time_point end;
};

int PastDeadline(void* opaque) {
    return std::chrono::steady_clock::now() > static_cast<Deadline*>(opaque)->end ? 1 : 0;
}

struct CloseInput {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};

struct FreeDictionary {
    void operator()(AVDictionary* dictionary) const { av_dict_free(&dictionary); }
};

int64_t To100ns(int64_t value, AVRational timeBase) {
    if (value == AV_NOPTS_VALUE)
        return -1;
    return av_rescale_q(value, timeBase, AVRational{1, 10'000'000});
}

const AVStream* FirstStream(const AVFormatContext& context, AVMediaType type) {
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        const AVStream* stream = context.streams[i];
        if (stream->codecpar->codec_type == type &&
            !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return stream;
    }
    return nullptr;
}

void FillVideo(const AVFormatContext& context, const AVStream& stream, tagZQVIDEOFORMAT& out) {
    const AVCodecParameters& codec = *stream.codecpar;
    out.nWidth = codec.width;
    out.nHeight = codec.height;
    out.llDuration = stream.duration != AV_NOPTS_VALUE
                         ? To100ns(stream.duration, stream.time_base)
                         : To100ns(context.duration, AVRational{1, AV_TIME_BASE});
    const AVRational rate = stream.avg_frame_rate.num ? stream.avg_frame_rate : stream.r_frame_rate;
    out.dFrameRate = rate.den ? av_q2d(rate) : 0.0;
    out.nBitRate = static_cast<int32_t>(codec.bit_rate);
    out.nStreamIndex = stream.index;
    // The tag as the container stores it: four bytes, first byte first ("DX50", "cvid").
    const uint32_t tag = codec.codec_tag;
    if (tag != 0)
        for (int i = 0; i < 4; ++i)
            out.szFourCC[i] = static_cast<char16_t>((tag >> (8 * i)) & 0xFF);
}

void FillAudio(const AVStream& stream, tagZQWAVEFORMAT& out) {
    const AVCodecParameters& codec = *stream.codecpar;
    out.nFormatTag = static_cast<int32_t>(codec.codec_tag);
    out.nChannels = codec.ch_layout.nb_channels;
    out.nSamplesPerSec = codec.sample_rate;
    out.nAvgBytesPerSec = static_cast<int32_t>(codec.bit_rate / 8);
    out.nBlockAlign = codec.block_align;
    out.nBitsPerSample = codec.bits_per_coded_sample;
}

// A RIFF file whose header chunks claim more than the file holds is refused before libavformat
// allocates what they claim. Other files pass: the AVI reader refuses them itself.
bool RiffHeaderFits(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    unsigned char head[12] = {};
    bool fits = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (fits && ::pread(fd, head, sizeof head, 0) == ssize_t(sizeof head) &&
        std::memcmp(head, "RIFF", 4) == 0) {
        const auto read = [fd](int64_t pos, unsigned char* buffer, int count) {
            return int(::pread(fd, buffer, size_t(count), off_t(pos)));
        };
        fits = platform::media::riff::HeaderChunksFit<LIBAVFORMAT_VERSION_MAJOR>(
            read, int64_t(info.st_size), platform::media::limits::kMaxHeaderChunks);
    }
    ::close(fd);
    return fits;
}

} // namespace

struct ZQMediaBasic::Impl {
    Deadline deadline;
    std::unique_ptr<AVFormatContext, CloseInput> context;
};

ZQMediaBasic::ZQMediaBasic() : m_pImpl(std::make_unique<Impl>()) {}

ZQMediaBasic::~ZQMediaBasic() = default;

int ZQMediaBasic::Load(const char16_t* path) {
    UnLoad();
    const std::string bytes = pixkit::PathBytes(path);
    // Regular files only: a pipe or device would hold the open or the first read forever.
    if (!pixkit::IsRegularFile(bytes) || !RiffHeaderFits(bytes))
        return 0;
    AVFormatContext* context = avformat_alloc_context();
    if (!context)
        return 0;
    m_pImpl->deadline.end = std::chrono::steady_clock::now() + kProbeTime;
    context->interrupt_callback = AVIOInterruptCB{PastDeadline, &m_pImpl->deadline};
    context->probesize = kProbeBytes;
    context->format_probesize = static_cast<int>(kProbeBytes);

    AVDictionary* raw = nullptr;
    av_dict_set(&raw, "protocol_whitelist", "file", 0);
    av_dict_set(&raw, "format_whitelist", kFormat, 0);
    std::unique_ptr<AVDictionary, FreeDictionary> options(raw);
    const std::string url = platform::media::FileUrlOf(bytes);
    AVDictionary* pass = options.release();
    const int result =
        avformat_open_input(&context, url.c_str(), av_find_input_format(kFormat), &pass);
    options.reset(pass);
    if (result < 0) // libavformat has freed the context
        return 0;
    m_pImpl->context.reset(context);
    return 1;
}

int ZQMediaBasic::GetInfo(tagZQVIDEOFORMAT* pVideo, tagZQWAVEFORMAT* pAudio) {
    tagZQVIDEOFORMAT video{};
    video.llDuration = -1;
    tagZQWAVEFORMAT audio{};
    const AVFormatContext* context = m_pImpl->context.get();
    if (context) {
        if (const AVStream* stream = FirstStream(*context, AVMEDIA_TYPE_VIDEO))
            FillVideo(*context, *stream, video);
        if (const AVStream* stream = FirstStream(*context, AVMEDIA_TYPE_AUDIO))
            FillAudio(*stream, audio);
    }
    if (pVideo)
        std::memcpy(pVideo, &video, sizeof video);
    if (pAudio)
        std::memcpy(pAudio, &audio, sizeof audio);
    return context ? 1 : 0;
}

void ZQMediaBasic::UnLoad() {
    m_pImpl->context.reset();
}
