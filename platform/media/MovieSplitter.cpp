#include "platform/media/MovieSplitter.h"

#include "platform/base/Diagnostics.h"
#include "platform/media/FileSource.h"
#include "platform/media/FilterGraph.h"
#include "platform/media/MediaLimits.h"
#include "platform/media/MovieBoxes.h"

extern "C" {
#include <libavutil/display.h>
}

#include <cmath>

namespace platform::media {

namespace {

// Degrees the frames are turned clockwise for display, by the stream's display matrix (phones
// film sideways and say so there), to the nearest quarter turn.
int RotationOf(const AVStream& stream) {
    const auto* matrix = reinterpret_cast<const int32_t*>(
        av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    if (!matrix)
        return 0;
    const double counterClockwise = av_display_rotation_get(matrix);
    if (std::isnan(counterClockwise))
        return 0;
    const int quarters = static_cast<int>(std::lround(-counterClockwise / 90.0));
    return ((quarters % 4) + 4) % 4 * 90;
}

MediaType TypeOfStream(const AVStream& stream, const AVFormatContext& format, bool offered) {
    const AVCodecParameters& par = *stream.codecpar;
    MediaType type;
    type.majortype = !offered                               ? MajorType::Unknown
                     : par.codec_type == AVMEDIA_TYPE_VIDEO ? MajorType::Video
                     : par.codec_type == AVMEDIA_TYPE_AUDIO ? MajorType::Audio
                                                            : MajorType::Unknown;
    type.subtype = Subtype::Compressed;
    type.codec = par.codec_id;
    type.timeBase = ff::FromAv(stream.time_base);
    type.video.width = par.width;
    type.video.height = par.height;
    type.video.pixelFormat = par.codec_type == AVMEDIA_TYPE_VIDEO ? par.format : -1;
    const AVRational rate =
        stream.avg_frame_rate.num > 0 ? stream.avg_frame_rate : stream.r_frame_rate;
    type.video.frameRate = ff::FromAv(rate);
    type.video.rotation = par.codec_type == AVMEDIA_TYPE_VIDEO ? RotationOf(stream) : 0;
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

// A stream within the limits; before its parameters are complete a size not yet known may
// pass, as the decoders that complete them are bounded too.
bool StreamIsSound(const AVStream& stream, bool bComplete) {
    using namespace limits;
    const AVCodecParameters& par = *stream.codecpar;
    if (par.codec_type == AVMEDIA_TYPE_VIDEO && !bComplete && par.width == 0 && par.height == 0)
        return true;
    if (par.codec_type == AVMEDIA_TYPE_VIDEO) {
        if (par.width <= 0 || par.height <= 0 || par.width > kMaxDimension ||
            par.height > kMaxDimension || int64_t(par.width) * par.height > kMaxMoviePixels)
            return false;
        const AVRational rate =
            stream.avg_frame_rate.num > 0 ? stream.avg_frame_rate : stream.r_frame_rate;
        if (rate.num <= 0 || rate.den <= 0)
            return true;
        const double pixelsPerSecond = double(par.width) * par.height * rate.num / rate.den;
        return pixelsPerSecond <= double(kMaxMoviePixelsPerSecond);
    }
    if (par.codec_type == AVMEDIA_TYPE_AUDIO)
        return par.sample_rate >= kMinSampleRate && par.sample_rate <= kMaxSampleRate &&
               par.ch_layout.nb_channels > 0 && par.ch_layout.nb_channels <= kMaxChannels;
    return true;
}

} // namespace

MovieSplitter::MovieSplitter()
    : Filter(QStringLiteral("Movie Splitter")),
      m_input(AddPin(PinDirection::Input, QStringLiteral("input pin"))) {}

MovieSplitter::~MovieSplitter() {
    Close();
}

std::vector<MediaType> MovieSplitter::MediaTypesOf(const Pin& pin) const {
    for (size_t i = 0; i < m_outputs.size(); ++i)
        if (m_outputs[i] == &pin)
            return {m_types[i]};
    return {};
}

bool MovieSplitter::Accepts(const Pin& pin, const MediaType& type) const {
    return &pin == &m_input && type.majortype == MajorType::Stream &&
           type.subtype == Subtype::MovieFile;
}

bool MovieSplitter::OnConnect(Pin& pin, const MediaType&) {
    if (&pin != &m_input)
        return true;
    auto upstream = pin.ConnectedTo();
    m_pSource = upstream ? std::dynamic_pointer_cast<FileSource>(upstream->QueryFilter()) : nullptr;
    if (!m_pSource || !Open()) {
        Close();
        return false;
    }
    // One picture stream and one sound stream are offered, the ones a player would choose; the
    // others (a second angle, a cover picture, commentary) are listed as neither.
    const int video = av_find_best_stream(m_format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audio =
        av_find_best_stream(m_format.get(), AVMEDIA_TYPE_AUDIO, -1, video, nullptr, 0);
    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
        const AVStream& stream = *m_format->streams[i];
        const bool picture = (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
        const bool offered = !picture && (int(i) == video || int(i) == audio);
        m_types.push_back(TypeOfStream(stream, *m_format, offered));
        m_outputs.push_back(
            &AddPin(PinDirection::Output, QStringLiteral("Stream %1").arg(i, 2, 10, QChar('0'))));
    }
    return true;
}

void MovieSplitter::OnDisconnect(Pin& pin) {
    if (&pin == &m_input)
        Close();
}

void MovieSplitter::Close() {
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

bool MovieSplitter::StructureFits() const {
    const auto read = [this](int64_t pos, unsigned char* buffer, int count) {
        return m_pSource->Read(pos, buffer, count);
    };
    unsigned char head[12] = {};
    const int got = m_pSource->Read(0, head, sizeof head);
    switch (movie::SniffContainer(head, got)) {
    case movie::Container::Iso:
        return movie::IsoBoxesFit(read, m_pSource->Length(), limits::kMaxMovieBoxes);
    case movie::Container::Matroska:
        return movie::EbmlElementsFit(read, m_pSource->Length(), limits::kMaxMovieBoxes);
    case movie::Container::None:
        break;
    }
    return false;
}

int MovieSplitter::ReadBytes(void* opaque, uint8_t* buffer, int size) {
    auto* self = static_cast<MovieSplitter*>(opaque);
    if (self->m_stop.stop_requested())
        return AVERROR_EXIT;
    const int n = self->m_pSource->Read(self->m_llReadPos, buffer, size);
    if (n < 0)
        return AVERROR(EIO);
    if (n == 0)
        return AVERROR_EOF;
    self->m_llReadPos += n;
    return n;
}

int64_t MovieSplitter::SeekBytes(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<MovieSplitter*>(opaque);
    const int64_t length = self->m_pSource->Length();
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

bool MovieSplitter::Open() {
    m_format.reset();
    m_io.reset();
    m_llReadPos = 0;
    m_bConsumed = false;
    m_stop = {};
    if (!StructureFits()) {
        qCInfo(platform::LogMedia) << "movie file refused: its boxes or elements claim more than"
                                   << m_pSource->Length() << "bytes of file hold";
        return false;
    }
    unsigned char head[12] = {};
    const int got = m_pSource->Read(0, head, sizeof head);
    const char* reader =
        movie::SniffContainer(head, got) == movie::Container::Matroska ? "matroska" : "mov";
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
    const AVInputFormat* format = av_find_input_format(reader);
    if (!format || avformat_open_input(&context, nullptr, format, nullptr) < 0)
        return false; // the context was freed by the failed open
    m_format.reset(context);
    if (m_format->nb_streams == 0 || m_format->nb_streams > unsigned(limits::kMaxStreams))
        return false;
    for (unsigned i = 0; i < m_format->nb_streams; ++i)
        if (!StreamIsSound(*m_format->streams[i], false)) {
            qCInfo(platform::LogMedia) << "movie file refused: stream" << i
                                       << "is beyond the limits of frame size, rate or sound";
            return false;
        }
    // The stream parameters that the container leaves out (an MP4's are all in its header).
    // Its decoders take no frame beyond the bound either.
    std::vector<AVDictionary*> options(m_format->nb_streams, nullptr);
    for (AVDictionary*& entry : options)
        av_dict_set_int(&entry, "max_pixels", limits::kMaxMoviePixels, 0);
    const int rc = avformat_find_stream_info(m_format.get(), options.data());
    for (AVDictionary*& entry : options)
        av_dict_free(&entry);
    if (rc < 0)
        return false;
    for (unsigned i = 0; i < m_format->nb_streams; ++i)
        if (!StreamIsSound(*m_format->streams[i], true)) {
            qCInfo(platform::LogMedia) << "movie file refused: stream" << i
                                       << "turned out beyond the limits of frame size or rate";
            return false;
        }
    return true;
}

bool MovieSplitter::Prepare() {
    if (m_bConsumed && m_pSource)
        return Open() && m_format->nb_streams == m_outputs.size();
    return true;
}

bool MovieSplitter::Stream(std::stop_token token) {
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
