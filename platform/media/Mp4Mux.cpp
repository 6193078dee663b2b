#include "platform/media/Mp4Mux.h"

#include "platform/media/FileWriter.h"

#include <algorithm>
#include <new>

namespace platform::media {

Mp4Mux::Mp4Mux() : Filter(QStringLiteral("MP4 Mux")) {
    m_pOutput = &AddPin(PinDirection::Output, QStringLiteral("MP4 Out"));
    m_inputs.push_back(&AddPin(PinDirection::Input, QStringLiteral("Input 01")));
}

Mp4Mux::~Mp4Mux() {
    Release();
}

std::shared_ptr<MediaSeeking> Mp4Mux::QuerySeeking() {
    auto self = weak_from_this().lock();
    return self ? std::shared_ptr<MediaSeeking>(self, static_cast<MediaSeeking*>(this)) : nullptr;
}

std::vector<MediaType> Mp4Mux::MediaTypesOf(const Pin& pin) const {
    if (&pin != m_pOutput)
        return {};
    MediaType type;
    type.majortype = MajorType::Stream;
    type.subtype = Subtype::MovieFile;
    return {type};
}

bool Mp4Mux::Accepts(const Pin& pin, const MediaType& type) const {
    if (&pin == m_pOutput)
        return false;
    if (type.subtype != Subtype::Compressed || !type.parameters || type.timeBase.num <= 0 ||
        type.timeBase.den <= 0)
        return false;
    if (type.majortype == MajorType::Video)
        return type.video.width > 0 && type.video.height > 0 && type.codec == AV_CODEC_ID_H264;
    return type.majortype == MajorType::Audio && type.codec == AV_CODEC_ID_AAC;
}

bool Mp4Mux::OnConnect(Pin& pin, const MediaType&) {
    if (&pin == m_pOutput) {
        auto peer = pin.ConnectedTo();
        return peer && dynamic_cast<FileWriter*>(&peer->Owner());
    }
    const bool anyFree = std::any_of(m_inputs.begin(), m_inputs.end(),
                                     [&](Pin* p) { return p != &pin && !p->IsConnected(); });
    if (!anyFree)
        m_inputs.push_back(
            &AddPin(PinDirection::Input,
                    QStringLiteral("Input %1").arg(m_inputs.size() + 1, 2, 10, QChar('0'))));
    return true;
}

Mp4Mux::Input* Mp4Mux::InputOf(const Pin& pin) {
    for (auto& input : m_streams)
        if (input.pin == &pin)
            return &input;
    return nullptr;
}

bool Mp4Mux::Prepare() {
    Release();
    m_streams.clear();
    for (Pin* pin : m_inputs)
        if (pin->IsConnected())
            m_streams.push_back(Input{pin, int(m_streams.size()), false});
    auto peer = m_pOutput->ConnectedTo();
    m_pWriter = peer ? dynamic_cast<FileWriter*>(&peer->Owner()) : nullptr;
    m_llPosition.store(0);
    return m_pWriter != nullptr || m_streams.empty();
}

void Mp4Mux::Release() {
    m_format.reset();
    m_io.reset();
    m_packet.reset();
    m_bHeaderWritten = false;
    m_bFinished = false;
}

int Mp4Mux::WritePacket(void* opaque, uint8_t* data, int size) {
    return static_cast<Mp4Mux*>(opaque)->m_pWriter->WriteBytes(data, size);
}

namespace {

// Where the read-back pass reads: the File Writer and its position.
struct ReadBack {
    const FileWriter* writer;
    int64_t pos;
};

int ReadBackBytes(void* opaque, uint8_t* data, int size) {
    auto* back = static_cast<ReadBack*>(opaque);
    const int n = back->writer->ReadBack(back->pos, data, size);
    if (n < 0)
        return AVERROR(EIO);
    if (n == 0)
        return AVERROR_EOF;
    back->pos += n;
    return n;
}

int64_t SeekReadBack(void* opaque, int64_t offset, int whence) {
    auto* back = static_cast<ReadBack*>(opaque);
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return back->writer->WrittenSize();
    case SEEK_SET:
        break;
    case SEEK_CUR:
        offset += back->pos;
        break;
    case SEEK_END:
        offset += back->writer->WrittenSize();
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (offset < 0)
        return AVERROR(EINVAL);
    back->pos = offset;
    return offset;
}

} // namespace

// The muxer moves its index to the front at the end by reading back what it wrote, through a
// second byte stream it opens by the output's name; here that stream reads the File Writer's
// file.
int Mp4Mux::OpenReadBack(AVFormatContext* context, AVIOContext** pb, const char*, int flags,
                         AVDictionary**) {
    auto* self = static_cast<Mp4Mux*>(context->opaque);
    if (!self || !self->m_pWriter || (flags & AVIO_FLAG_WRITE))
        return AVERROR(EINVAL);
    constexpr int kBufferSize = 64 * 1024;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    auto* back = new (std::nothrow) ReadBack{self->m_pWriter, 0};
    AVIOContext* io = buffer && back ? avio_alloc_context(buffer, kBufferSize, 0, back,
                                                          &ReadBackBytes, nullptr, &SeekReadBack)
                                     : nullptr;
    if (!io) {
        av_free(buffer);
        delete back;
        return AVERROR(ENOMEM);
    }
    io->seekable = AVIO_SEEKABLE_NORMAL;
    *pb = io;
    return 0;
}

int Mp4Mux::CloseReadBack(AVFormatContext*, AVIOContext* pb) {
    if (!pb)
        return 0;
    delete static_cast<ReadBack*>(pb->opaque);
    av_freep(&pb->buffer);
    avio_context_free(&pb);
    return 0;
}

int64_t Mp4Mux::Seek(void* opaque, int64_t offset, int whence) {
    if (whence == AVSEEK_SIZE)
        return -1;
    return static_cast<Mp4Mux*>(opaque)->m_pWriter->SeekBytes(offset, whence & ~AVSEEK_FORCE);
}

bool Mp4Mux::Open() {
    if (m_bHeaderWritten)
        return true;
    if (!m_pWriter || m_streams.empty())
        return false;
    AVFormatContext* context = nullptr;
    if (avformat_alloc_output_context2(&context, nullptr, "mp4", nullptr) < 0 || !context)
        return false;
    m_format.reset(context);
    constexpr int kBufferSize = 64 * 1024;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    if (!buffer)
        return false;
    m_io.reset(avio_alloc_context(buffer, kBufferSize, 1, this, nullptr, &WritePacket, &Seek));
    if (!m_io) {
        av_free(buffer);
        return false;
    }
    m_io->seekable = AVIO_SEEKABLE_NORMAL;
    m_format->pb = m_io.get();
    m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
    m_format->opaque = this;
    m_format->io_open = &OpenReadBack;
    m_format->io_close2 = &CloseReadBack;
    for (const Input& input : m_streams) {
        const MediaType& type = input.pin->ConnectionMediaType();
        AVStream* stream = avformat_new_stream(m_format.get(), nullptr);
        if (!stream || avcodec_parameters_copy(stream->codecpar, type.parameters.get()) < 0)
            return false;
        stream->codecpar->codec_tag = 0; // the mux picks the MP4 tag for the codec
        stream->time_base = ff::ToAv(type.timeBase);
        if (type.majortype == MajorType::Video && type.video.frameRate.num > 0)
            stream->avg_frame_rate = stream->r_frame_rate = ff::ToAv(type.video.frameRate);
    }
    m_packet = ff::MakePacket();
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "+faststart", 0);
    const int rc = m_packet ? avformat_write_header(m_format.get(), &options) : -1;
    av_dict_free(&options);
    if (rc < 0)
        return false;
    m_bHeaderWritten = true;
    return true;
}

bool Mp4Mux::Receive(Pin& pin, AVPacket* packet) {
    Input* input = InputOf(pin);
    if (!input || input->bEnded || !Open())
        return false;
    // The packet stays the sender's; the interleaver takes a reference of its own.
    if (av_packet_ref(m_packet.get(), packet) < 0)
        return false;
    const AVStream* stream = m_format->streams[input->stream];
    const Rational base = pin.ConnectionMediaType().timeBase;
    m_packet->stream_index = input->stream;
    av_packet_rescale_ts(m_packet.get(), ff::ToAv(base), stream->time_base);
    const int64_t end = m_packet->pts != AV_NOPTS_VALUE ? m_packet->pts + m_packet->duration
                                                        : m_packet->dts + m_packet->duration;
    const int64_t reached = ff::ToUnits(end, ff::FromAv(stream->time_base));
    if (reached > m_llPosition.load())
        m_llPosition.store(reached);
    return av_interleaved_write_frame(m_format.get(), m_packet.get()) >= 0;
}

bool Mp4Mux::EndOfStream(Pin& pin) {
    Input* input = InputOf(pin);
    if (!input || input->bEnded)
        return false;
    input->bEnded = true;
    if (!std::all_of(m_streams.begin(), m_streams.end(), [](const Input& i) { return i.bEnded; }))
        return true;
    return Finish();
}

bool Mp4Mux::Finish() {
    if (m_bFinished)
        return true;
    if (!Open() || av_write_trailer(m_format.get()) < 0)
        return false;
    avio_flush(m_io.get());
    if (m_io->error < 0)
        return false;
    m_bFinished = true;
    return m_pOutput->DeliverEndOfStream();
}

bool Mp4Mux::SetTimeFormat(TimeFormat format) {
    return format == TimeFormat::MediaTime;
}

bool Mp4Mux::GetDuration(int64_t* duration) {
    if (!duration)
        return false;
    // The longest of the connected inputs.
    int64_t longest = 0;
    for (Pin* pin : m_inputs)
        if (pin->IsConnected())
            longest = std::max(longest, pin->ConnectionMediaType().duration);
    *duration = longest;
    return true;
}

bool Mp4Mux::GetCurrentPosition(int64_t* position) {
    if (!position)
        return false;
    *position = m_llPosition.load();
    return true;
}

} // namespace platform::media
