#include "platform/media/AviSplitter.h"

#include "platform/base/Diagnostics.h"
#include "platform/base/PathText.h"
#include "platform/media/FileSource.h"
#include "platform/media/FilterGraph.h"
#include "platform/media/MediaLimits.h"
#include "platform/media/RiffChunks.h"

#include <algorithm>
#include <cstring>

namespace platform::media {

namespace {

using riff::Le32;

MediaType TypeOfStream(const AVStream& stream, const AVFormatContext& format) {
    const AVCodecParameters& par = *stream.codecpar;
    MediaType type;
    type.majortype = par.codec_type == AVMEDIA_TYPE_VIDEO   ? MajorType::Video
                     : par.codec_type == AVMEDIA_TYPE_AUDIO ? MajorType::Audio
                                                            : MajorType::Unknown;
    type.subtype = Subtype::Compressed;
    type.codec = par.codec_id;
    type.timeBase = ff::FromAv(stream.time_base);
    type.video.width = par.width;
    type.video.height = par.height;
    type.video.pixelFormat = par.codec_type == AVMEDIA_TYPE_VIDEO ? par.format : -1;
    AVRational rate = stream.avg_frame_rate.num > 0 ? stream.avg_frame_rate : stream.r_frame_rate;
    type.video.frameRate = ff::FromAv(rate);
    type.audio.sampleRate = par.sample_rate;
    type.audio.channels = par.ch_layout.nb_channels;
    type.audio.channelMask =
        par.ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? par.ch_layout.u.mask : 0;
    type.audio.sampleFormat = par.codec_type == AVMEDIA_TYPE_AUDIO ? par.format : -1;
    type.duration = stream.duration > 0 ? ff::ToUnits(stream.duration, type.timeBase)
                    : format.duration > 0
                        ? av_rescale(format.duration, kUnitsPerSecond, AV_TIME_BASE)
                        : -1;
    type.parameters = ff::ShareParameters(&par);
    return type;
}

bool StreamIsSound(const AVStream& stream) {
    using namespace limits;
    const AVCodecParameters& par = *stream.codecpar;
    if (par.codec_type == AVMEDIA_TYPE_VIDEO) {
        if (par.width <= 0 || par.height <= 0 || par.width > kMaxDimension ||
            par.height > kMaxDimension || int64_t(par.width) * par.height > kMaxPixels)
            return false;
        // The rate the header declares; the demuxer times the frames by it.
        const AVRational rate =
            stream.avg_frame_rate.num > 0 ? stream.avg_frame_rate : stream.r_frame_rate;
        if (rate.num <= 0 || rate.den <= 0)
            return true;
        const double pixelsPerSecond = double(par.width) * par.height * rate.num / rate.den;
        return pixelsPerSecond <= double(kMaxPixelsPerSecond);
    }
    if (par.codec_type == AVMEDIA_TYPE_AUDIO)
        return par.sample_rate >= kMinSampleRate && par.sample_rate <= kMaxSampleRate &&
               par.ch_layout.nb_channels > 0 && par.ch_layout.nb_channels <= kMaxChannels;
    return true;
}

// The file is refused: one line says which and why.
bool Refuse(const FileSource& source, const char* why) {
    qCInfo(platform::LogMedia) << "AVI splitter refused" << platform::FileNameOf(source.CurFile())
                               << ":" << why;
    return false;
}

} // namespace

AviSplitter::AviSplitter()
    : Filter(QStringLiteral("AVI Splitter")),
      m_input(AddPin(PinDirection::Input, QStringLiteral("input pin"))) {}

AviSplitter::~AviSplitter() {
    Close();
}

std::vector<MediaType> AviSplitter::MediaTypesOf(const Pin& pin) const {
    for (size_t i = 0; i < m_outputs.size(); ++i)
        if (m_outputs[i] == &pin)
            return {m_types[i]};
    return {};
}

bool AviSplitter::Accepts(const Pin& pin, const MediaType& type) const {
    return &pin == &m_input && type.majortype == MajorType::Stream &&
           type.subtype == Subtype::AviFile;
}

bool AviSplitter::OnConnect(Pin& pin, const MediaType&) {
    if (&pin != &m_input)
        return true;
    auto upstream = pin.ConnectedTo();
    m_pSource = upstream ? std::dynamic_pointer_cast<FileSource>(upstream->QueryFilter()) : nullptr;
    if (!m_pSource || !Open()) {
        Close();
        return false;
    }
    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
        m_types.push_back(TypeOfStream(*m_format->streams[i], *m_format));
        m_outputs.push_back(
            &AddPin(PinDirection::Output, QStringLiteral("Stream %1").arg(i, 2, 10, QChar('0'))));
    }
    return true;
}

void AviSplitter::OnDisconnect(Pin& pin) {
    if (&pin == &m_input)
        Close();
}

void AviSplitter::Close() {
    // The output pins go with the input's connection; whatever they are linked to is let go.
    for (Pin* output : m_outputs) {
        if (auto peer = output->ConnectedTo(); peer && Graph())
            Graph()->Disconnect(peer);
        if (Graph())
            Graph()->Disconnect(Share(*output));
        RetirePin(*output);
    }
    m_outputs.clear();
    m_types.clear();
    m_format.reset();
    m_io.reset();
    m_pSource.reset();
    m_bConsumed = false;
}

bool AviSplitter::HeaderLooksSound() {
    // RIFF 'AVI ' LIST 'hdrl' 'avih': the main header's stream count and frame size are read
    // before libavformat sees the file, so an absurd header is refused up front.
    unsigned char head[72] = {};
    if (m_pSource->Read(0, head, sizeof head) != sizeof head)
        return Refuse(*m_pSource, "shorter than an AVI header");
    if (std::memcmp(head, "RIFF", 4) || std::memcmp(head + 8, "AVI ", 4) ||
        std::memcmp(head + 12, "LIST", 4) || std::memcmp(head + 20, "hdrl", 4) ||
        std::memcmp(head + 24, "avih", 4))
        return Refuse(*m_pSource, "no RIFF AVI header with its main header first");
    m_llDeclaredSize = int64_t(Le32(head + 4)) + 8;
    const uint32_t streams = Le32(head + 56);
    const uint32_t width = Le32(head + 64);
    const uint32_t height = Le32(head + 68);
    if (streams > uint32_t(limits::kMaxStreams) || width > uint32_t(limits::kMaxDimension) ||
        height > uint32_t(limits::kMaxDimension))
        return Refuse(*m_pSource, "its main header declares too many streams or too large a frame");
    return ChunksFitTheFile() || Refuse(*m_pSource, "a header chunk runs past the file's end");
}

bool AviSplitter::ChunksFitTheFile() const {
    const auto read = [this](int64_t pos, unsigned char* buffer, int count) {
        return m_pSource->Read(pos, buffer, count);
    };
    return riff::HeaderChunksFit<LIBAVFORMAT_VERSION_MAJOR>(read, m_pSource->Length(),
                                                            limits::kMaxHeaderChunks);
}

bool AviSplitter::IsTruncated() const {
    return m_pSource && m_pSource->Length() < m_llDeclaredSize;
}

// Where the stream's data ends: after the RIFF 'AVI ' chunk and the RIFF 'AVIX' chunks of a large
// file that follow it. What lies beyond is no part of the movie; libavformat would search it
// byte by byte for another chunk (gigabytes of zeros at the tail of a disk image, say), the bar
// standing still meanwhile.
int64_t AviSplitter::DataEnd() const {
    const int64_t length = m_pSource->Length();
    int64_t pos = 0;
    while (pos + 12 <= length) {
        unsigned char head[12] = {};
        if (m_pSource->Read(pos, head, sizeof head) != int(sizeof head) ||
            std::memcmp(head, "RIFF", 4) != 0 ||
            std::memcmp(head + 8, pos == 0 ? "AVI " : "AVIX", 4) != 0)
            break;
        const int64_t size = Le32(head + 4);
        pos += 8 + size + (size & 1);
    }
    return pos > 0 && pos < length ? pos : length;
}

int AviSplitter::ReadBytes(void* opaque, uint8_t* buffer, int size) {
    auto* self = static_cast<AviSplitter*>(opaque);
    // Once stopping is asked for, libavformat gets no more bytes: whatever loop it is in over
    // the file (a search for the next chunk through damaged data, say) ends at once.
    if (self->m_stop.stop_requested())
        return AVERROR_EXIT;
    const int64_t left = self->m_llDataEnd - self->m_llReadPos;
    if (left <= 0)
        return AVERROR_EOF;
    size = int(std::min<int64_t>(size, left));
    const int n = self->m_pSource->Read(self->m_llReadPos, buffer, size);
    if (n < 0)
        return AVERROR(EIO);
    if (n == 0)
        return AVERROR_EOF;
    self->m_llReadPos += n;
    return n;
}

int64_t AviSplitter::SeekBytes(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<AviSplitter*>(opaque);
    const int64_t length = self->m_llDataEnd;
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return length;
    case SEEK_SET:
        break;
    case SEEK_CUR:
        offset += self->m_llReadPos;
        break;
    case SEEK_END:
        offset += length;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (offset < 0)
        return AVERROR(EINVAL);
    self->m_llReadPos = offset;
    return offset;
}

bool AviSplitter::Open() {
    m_format.reset();
    m_io.reset();
    m_llReadPos = 0;
    m_bConsumed = false;
    m_stop = {};
    if (!HeaderLooksSound())
        return false;
    m_llDataEnd = DataEnd();
    if (m_llDataEnd < m_pSource->Length())
        qCInfo(platform::LogMedia) << "AVI Splitter: reading stops at the end of the RIFF data,"
                                   << m_llDataEnd << "of" << m_pSource->Length() << "bytes";
    constexpr int kBufferSize = 64 * 1024;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    if (!buffer)
        return false;
    m_io.reset(avio_alloc_context(buffer, kBufferSize, 0, this, &ReadBytes, nullptr, &SeekBytes));
    if (!m_io) {
        av_free(buffer);
        return false;
    }
    AVFormatContext* context = avformat_alloc_context();
    if (!context)
        return false;
    context->pb = m_io.get();
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    context->max_streams = limits::kMaxStreams;
    context->probesize = 1 << 20;
    context->format_probesize = 4096;
    const AVInputFormat* avi = av_find_input_format("avi");
    if (!avi || avformat_open_input(&context, nullptr, avi, nullptr) < 0)
        return Refuse(*m_pSource, "libavformat cannot read it"); // it freed the context
    m_format.reset(context);
    if (m_format->nb_streams == 0 || m_format->nb_streams > unsigned(limits::kMaxStreams))
        return Refuse(*m_pSource, "no streams, or more than the limit");
    for (unsigned i = 0; i < m_format->nb_streams; ++i)
        if (!StreamIsSound(*m_format->streams[i]))
            return Refuse(*m_pSource, "a stream's frame size, frame rate or sound format is "
                                      "beyond the limits");
    return true;
}

bool AviSplitter::Prepare() {
    // A second run over the same connection reads the file from its start again.
    if (m_bConsumed && m_pSource)
        return Open() && m_format->nb_streams == m_outputs.size();
    return true;
}

bool AviSplitter::Stream(std::stop_token token) {
    if (!m_format)
        return false;
    m_bConsumed = true;
    m_stop = token;
    ff::Packet packet = ff::MakePacket();
    if (!packet)
        return false;
    while (!token.stop_requested()) {
        const int rc = av_read_frame(m_format.get(), packet.get());
        if (rc == AVERROR_EOF) {
            // A file shorter than its RIFF header says was cut off: the run fails rather than
            // deliver a silently shortened copy.
            if (IsTruncated())
                return Refuse(*m_pSource, "cut off: shorter than its RIFF header says");
            for (Pin* output : m_outputs)
                if (output->IsConnected() && !output->DeliverEndOfStream())
                    return false;
            return true;
        }
        if (rc < 0)
            return false;
        const int index = packet->stream_index;
        bool ok = true;
        if (index >= 0 && size_t(index) < m_outputs.size() && m_outputs[index]->IsConnected())
            ok = m_outputs[index]->Deliver(packet.get());
        av_packet_unref(packet.get());
        if (!ok)
            return false;
    }
    return true;
}

} // namespace platform::media
