#include "platform/media/AviMux.h"

#include "platform/media/FileWriter.h"

#include <algorithm>

namespace platform::media {

AviMux::AviMux() : Filter(QStringLiteral("AVI Mux")) {
    m_pOutput = &AddPin(PinDirection::Output, QStringLiteral("AVI Out"));
    m_inputs.push_back(&AddPin(PinDirection::Input, QStringLiteral("Input 01")));
}

AviMux::~AviMux() {
    Release();
}

std::shared_ptr<MediaSeeking> AviMux::QuerySeeking() {
    auto self = weak_from_this().lock();
    return self ? std::shared_ptr<MediaSeeking>(self, static_cast<MediaSeeking*>(this)) : nullptr;
}

std::vector<MediaType> AviMux::MediaTypesOf(const Pin& pin) const {
    if (&pin != m_pOutput)
        return {};
    MediaType type;
    type.majortype = MajorType::Stream;
    type.subtype = Subtype::AviFile;
    return {type};
}

bool AviMux::Accepts(const Pin& pin, const MediaType& type) const {
    if (&pin == m_pOutput)
        return false;
    if (type.subtype != Subtype::Compressed || !type.parameters || type.timeBase.num <= 0 ||
        type.timeBase.den <= 0)
        return false;
    if (type.majortype == MajorType::Video)
        return type.video.width > 0 && type.video.height > 0 && ff::AviCanHold(type.codec);
    return type.majortype == MajorType::Audio && ff::AviCanHold(type.codec);
}

bool AviMux::OnConnect(Pin& pin, const MediaType&) {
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

AviMux::Input* AviMux::InputOf(const Pin& pin) {
    for (auto& input : m_streams)
        if (input.pin == &pin)
            return &input;
    return nullptr;
}

bool AviMux::Prepare() {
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

void AviMux::Release() {
    m_format.reset();
    m_io.reset();
    m_packet.reset();
    m_bHeaderWritten = false;
    m_bFinished = false;
}

int AviMux::WritePacket(void* opaque, uint8_t* data, int size) {
    return static_cast<AviMux*>(opaque)->m_pWriter->WriteBytes(data, size);
}

int64_t AviMux::Seek(void* opaque, int64_t offset, int whence) {
    if (whence == AVSEEK_SIZE)
        return -1;
    return static_cast<AviMux*>(opaque)->m_pWriter->SeekBytes(offset, whence & ~AVSEEK_FORCE);
}

bool AviMux::Open() {
    if (m_bHeaderWritten)
        return true;
    if (!m_pWriter || m_streams.empty())
        return false;
    AVFormatContext* context = nullptr;
    if (avformat_alloc_output_context2(&context, nullptr, "avi", nullptr) < 0 || !context)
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
    for (const Input& input : m_streams) {
        const MediaType& type = input.pin->ConnectionMediaType();
        AVStream* stream = avformat_new_stream(m_format.get(), nullptr);
        if (!stream || avcodec_parameters_copy(stream->codecpar, type.parameters.get()) < 0)
            return false;
        stream->codecpar->codec_tag = 0; // the mux picks the AVI tag for the codec
        stream->time_base = ff::ToAv(type.timeBase);
        if (type.majortype == MajorType::Video && type.video.frameRate.num > 0)
            stream->avg_frame_rate = stream->r_frame_rate = ff::ToAv(type.video.frameRate);
    }
    m_packet = ff::MakePacket();
    if (!m_packet || avformat_write_header(m_format.get(), nullptr) < 0)
        return false;
    m_bHeaderWritten = true;
    return true;
}

bool AviMux::Receive(Pin& pin, AVPacket* packet) {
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

bool AviMux::EndOfStream(Pin& pin) {
    Input* input = InputOf(pin);
    if (!input || input->bEnded)
        return false;
    input->bEnded = true;
    if (!std::all_of(m_streams.begin(), m_streams.end(), [](const Input& i) { return i.bEnded; }))
        return true;
    return Finish();
}

bool AviMux::Finish() {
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

bool AviMux::SetTimeFormat(TimeFormat format) {
    return format == TimeFormat::MediaTime;
}

bool AviMux::GetDuration(int64_t* duration) {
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

bool AviMux::GetCurrentPosition(int64_t* position) {
    if (!position)
        return false;
    *position = m_llPosition.load();
    return true;
}

} // namespace platform::media
