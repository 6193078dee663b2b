/*
 * Joins the packets of the connected input pins into one container file, with libavformat doing
 * the interleaving. Prepare numbers the connected inputs as streams, the first Receive opens the
 * container and writes its header, and the EndOfStream of the last open input runs Finish, which
 * writes the trailer and passes the end on. The container's bytes don't travel as packets through
 * the output pin: they go straight to the File Writer behind it, through the WritePacket and Seek
 * callbacks.
 */
#include "platform/media/FileMux.h"

#include "platform/media/FileWriter.h"

#include <algorithm>

namespace platform::media {

FileMux::FileMux(const QString& name, const QString& outputName, Subtype outputSubtype,
                 const char* formatName)
    : Filter(name), m_outputSubtype(outputSubtype), m_formatName(formatName) {
    m_pOutput = &AddPin(PinDirection::Output, outputName);
    m_inputs.push_back(&AddPin(PinDirection::Input, QStringLiteral("Input 01")));
}

FileMux::~FileMux() {
    Release();
}

// The pointer handed out shares ownership with the filter, so the filter lives as long as a caller
// holds its seeking interface. The cast has to be made here because MediaSeeking is a private
// base. Null when no shared_ptr owns the filter.
std::shared_ptr<MediaSeeking> FileMux::QuerySeeking() {
    auto self = weak_from_this().lock();
    return self ? std::shared_ptr<MediaSeeking>(self, static_cast<MediaSeeking*>(this)) : nullptr;
}

std::vector<MediaType> FileMux::MediaTypesOf(const Pin& pin) const {
    if (&pin != m_pOutput)
        return {};
    MediaType type;
    type.majortype = MajorType::Stream;
    type.subtype = m_outputSubtype;
    return {type};
}

// Open copies type.parameters and Receive rescales from type.timeBase, so a type lacking either is
// turned away here and need not be checked again later. For audio the codec question is left
// wholly to CanHold.
bool FileMux::Accepts(const Pin& pin, const MediaType& type) const {
    if (&pin == m_pOutput)
        return false;
    if (type.subtype != Subtype::Compressed || !type.parameters || type.timeBase.num <= 0 ||
        type.timeBase.den <= 0)
        return false;
    if (type.majortype == MajorType::Video)
        return type.video.width > 0 && type.video.height > 0 && CanHold(type);
    return type.majortype == MajorType::Audio && CanHold(type);
}

// The output pin links to a FileWriter only, since the callbacks call that class directly. An
// input pin is left out of the search for a free one, whether or not it already counts as
// connected. Once "Input 01" is taken, the list holds one pin and the new one is named "Input 02".
bool FileMux::OnConnect(Pin& pin, const MediaType&) {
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

FileMux::Input* FileMux::InputOf(const Pin& pin) {
    for (auto& input : m_streams)
        if (input.pin == &pin)
            return &input;
    return nullptr;
}

// Streams are numbered in pin order, skipping free pins, and Open adds them to the container in
// the same order, so Input::stream is also the index into m_format->streams. Without a writer this
// succeeds only when nothing is connected to be written.
bool FileMux::Prepare() {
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

// The format context goes before the byte stream its pb points to. m_streams and m_pWriter are
// left as they are; Prepare sets them after calling this.
void FileMux::Release() {
    m_format.reset();
    m_io.reset();
    m_packet.reset();
    m_bHeaderWritten = false;
    m_bFinished = false;
}

int FileMux::WritePacket(void* opaque, uint8_t* data, int size) {
    return static_cast<FileMux*>(opaque)->m_pWriter->WriteBytes(data, size);
}

// The size query is declined, and the AVSEEK_FORCE bit is removed so that the writer sees a plain
// SEEK_SET, SEEK_CUR or SEEK_END.
int64_t FileMux::Seek(void* opaque, int64_t offset, int whence) {
    if (whence == AVSEEK_SIZE)
        return -1;
    return static_cast<FileMux*>(opaque)->m_pWriter->SeekBytes(offset, whence & ~AVSEEK_FORCE);
}

// Runs at the first packet or, when none came, from Finish; once the header is out, further calls
// do nothing. Prepare must have set m_pWriter and m_streams first.
bool FileMux::Open() {
    if (m_bHeaderWritten)
        return true;
    if (!m_pWriter || m_streams.empty())
        return false;
    AVFormatContext* context = nullptr;
    if (avformat_alloc_output_context2(&context, nullptr, m_formatName, nullptr) < 0 || !context)
        return false;
    m_format.reset(context);
    constexpr int kBufferSize = 64 * 1024;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    if (!buffer)
        return false;
    m_io.reset(avio_alloc_context(buffer, kBufferSize, 1, this, nullptr, &WritePacket, &Seek));
    // The buffer belongs to the I/O context only once that exists; until then it has to be freed
    // by hand.
    if (!m_io) {
        av_free(buffer);
        return false;
    }
    m_io->seekable = AVIO_SEEKABLE_NORMAL;
    m_format->pb = m_io.get();
    m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
    SetUpOutput(m_format.get());
    for (const Input& input : m_streams) {
        const MediaType& type = input.pin->ConnectionMediaType();
        AVStream* stream = avformat_new_stream(m_format.get(), nullptr);
        if (!stream || avcodec_parameters_copy(stream->codecpar, type.parameters.get()) < 0)
            return false;
        stream->codecpar->codec_tag = 0; // the container picks its own tag for the codec
        // Only a request: avformat_write_header may choose another time base for the stream, which
        // is why Receive reads it back from the stream for each packet.
        stream->time_base = ff::ToAv(type.timeBase);
        if (type.majortype == MajorType::Video && type.video.frameRate.num > 0)
            stream->avg_frame_rate = stream->r_frame_rate = ff::ToAv(type.video.frameRate);
    }
    m_packet = ff::MakePacket();
    AVDictionary* options = nullptr;
    HeaderOptions(&options);
    const int rc =
        m_packet ? avformat_write_header(m_format.get(), options ? &options : nullptr) : -1;
    // Frees whatever entries the header call left in the dictionary, on success and failure alike.
    av_dict_free(&options);
    if (rc < 0)
        return false;
    m_bHeaderWritten = true;
    return true;
}

bool FileMux::Receive(Pin& pin, AVPacket* packet) {
    Input* input = InputOf(pin);
    if (!input || input->bEnded || !Open())
        return false;
    // The packet stays the sender's; the interleaver takes a reference of its own.
    if (av_packet_ref(m_packet.get(), packet) < 0)
        return false;
    const AVStream* stream = m_format->streams[input->stream];
    const Rational base = pin.ConnectionMediaType().timeBase;
    m_packet->stream_index = input->stream;
    // For example, a pts of 3 in a time base of 1/25 becomes 120 in one of 1/1000.
    av_packet_rescale_ts(m_packet.get(), ff::ToAv(base), stream->time_base);
    const int64_t end = m_packet->pts != AV_NOPTS_VALUE ? m_packet->pts + m_packet->duration
                                                        : m_packet->dts + m_packet->duration;
    const int64_t reached = ff::ToUnits(end, ff::FromAv(stream->time_base));
    // Inputs take turns and reordered pictures have falling times, so the position moves only
    // forwards.
    if (reached > m_llPosition.load())
        m_llPosition.store(reached);
    // This has to come before the write, which takes over the packet's reference and leaves
    // m_packet blank.
    Counted(*m_packet, *stream);
    return av_interleaved_write_frame(m_format.get(), m_packet.get()) >= 0;
}

// Each input ends once; a second end, or one from a pin that was not connected at Prepare, is
// refused. The file is closed only when every stream has ended.
bool FileMux::EndOfStream(Pin& pin) {
    Input* input = InputOf(pin);
    if (!input || input->bEnded)
        return false;
    input->bEnded = true;
    if (!std::all_of(m_streams.begin(), m_streams.end(), [](const Input& i) { return i.bEnded; }))
        return true;
    return Finish();
}

// Opening here gives a run without packets its header and trailer too. Mend writes through the
// same buffered stream, so the flush follows it, and only then does m_io->error tell whether all
// the bytes went out. m_bFinished keeps a second call from writing another trailer.
bool FileMux::Finish() {
    if (m_bFinished)
        return true;
    if (!Open() || av_write_trailer(m_format.get()) < 0 || !Mend(m_io.get()))
        return false;
    avio_flush(m_io.get());
    if (m_io->error < 0)
        return false;
    m_bFinished = true;
    return m_pOutput->DeliverEndOfStream();
}

// Starting from 0 means that inputs of unknown length, marked -1, don't count; if no length is
// known the answer is 0.
bool FileMux::GetDuration(int64_t* duration) {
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

bool FileMux::GetCurrentPosition(int64_t* position) {
    if (!position)
        return false;
    *position = m_llPosition.load();
    return true;
}

} // namespace platform::media
