/*
 * Splits a file read through a connected FileSource into its compressed streams, with one output
 * pin for each. Connecting the input opens the file with libavformat, works out the stream types
 * and adds the pins; disconnecting it takes them all away again. Stream is the run itself: it
 * reads packets in file order and delivers each on the pin whose index is the packet's stream
 * number, until the file, a stretch counted in packets, or a segment bounded by time comes to its
 * end. libavformat gets its bytes through ReadBytes and SeekBytes, which share m_llReadPos,
 * m_llDataEnd and m_stop with the rest of the class.
 */
#include "platform/media/FileSplitter.h"

#include "platform/media/FileSource.h"
#include "platform/media/FilterGraph.h"
#include "platform/media/MediaLimits.h"
#include "platform/media/SegmentedVideo.h"

#include <algorithm>

namespace platform::media {

// The average frame rate is preferred and r_frame_rate stands in when there is none. A channel
// layout not in native order gets mask 0, and the fields of the other media kind get format -1.
MediaType CompressedStreamType(const AVStream& stream, const AVFormatContext& format) {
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
    const AVRational rate =
        stream.avg_frame_rate.num > 0 ? stream.avg_frame_rate : stream.r_frame_rate;
    type.video.frameRate = ff::FromAv(rate);
    type.audio.sampleRate = par.sample_rate;
    type.audio.channels = par.ch_layout.nb_channels;
    type.audio.channelMask =
        par.ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? par.ch_layout.u.mask : 0;
    type.audio.sampleFormat = par.codec_type == AVMEDIA_TYPE_AUDIO ? par.format : -1;
    // The stream's own length comes first, then the whole file's, which libavformat counts in
    // microseconds: 2,000,000 there becomes 20,000,000 units of 100 ns. When neither is known the
    // duration is -1.
    type.duration = stream.duration > 0 ? ff::ToUnits(stream.duration, type.timeBase)
                    : format.duration > 0
                        ? av_rescale(format.duration, kUnitsPerSecond, AV_TIME_BASE)
                        : -1;
    type.parameters = ff::ShareParameters(&par);
    return type;
}

// A picture stream that declares no usable rate is judged by its size alone, and streams that are
// neither video nor audio pass.
bool StreamWithinLimits(const AVStream& stream, int64_t maxPixels, int64_t maxPixelsPerSecond) {
    using namespace limits;
    const AVCodecParameters& par = *stream.codecpar;
    if (par.codec_type == AVMEDIA_TYPE_VIDEO) {
        // One side is widened to 64 bits before multiplying, so the area cannot overflow an int.
        if (par.width <= 0 || par.height <= 0 || par.width > kMaxDimension ||
            par.height > kMaxDimension || int64_t(par.width) * par.height > maxPixels)
            return false;
        // The rate the header declares; the demuxer times the frames by it.
        const AVRational rate =
            stream.avg_frame_rate.num > 0 ? stream.avg_frame_rate : stream.r_frame_rate;
        if (rate.num <= 0 || rate.den <= 0)
            return true;
        // Worked out in double because the product with a large rate numerator could overflow an
        // integer. For example, 1920 x 1080 at 30000/1001 comes to about 62.1 million pixels a
        // second.
        const double pixelsPerSecond = double(par.width) * par.height * rate.num / rate.den;
        return pixelsPerSecond <= double(maxPixelsPerSecond);
    }
    if (par.codec_type == AVMEDIA_TYPE_AUDIO)
        return par.sample_rate >= kMinSampleRate && par.sample_rate <= kMaxSampleRate &&
               par.ch_layout.nb_channels > 0 && par.ch_layout.nb_channels <= kMaxChannels;
    return true;
}

FileSplitter::FileSplitter(const QString& name, Subtype inputSubtype)
    : Filter(name), m_inputSubtype(inputSubtype),
      m_input(AddPin(PinDirection::Input, QStringLiteral("input pin"))) {}

FileSplitter::~FileSplitter() {
    Close();
}

// m_outputs and m_types run in parallel, both indexed by stream number. The segment is added to
// the type at the moment of asking, so m_types itself stays free of it.
std::vector<MediaType> FileSplitter::MediaTypesOf(const Pin& pin) const {
    for (size_t i = 0; i < m_outputs.size(); ++i)
        if (m_outputs[i] == &pin) {
            MediaType type = m_types[i];
            if (int(i) == m_nSegmentStream)
                type.segment = m_segment;
            return {type};
        }
    return {};
}

bool FileSplitter::Accepts(const Pin& pin, const MediaType& type) const {
    return &pin == &m_input && type.majortype == MajorType::Stream &&
           type.subtype == m_inputSubtype;
}

// Only the input pin has work to do. It must lead to a FileSource, because the bytes are read from
// that object directly and not delivered through the pin. If the file can't be opened, Close
// undoes what was set up before the connection is refused. The types are filled in before the pins
// are added, since MediaTypesOf looks a pin's type up by its index.
bool FileSplitter::OnConnect(Pin& pin, const MediaType&) {
    if (&pin != &m_input)
        return true;
    auto upstream = pin.ConnectedTo();
    m_pSource = upstream ? std::dynamic_pointer_cast<FileSource>(upstream->QueryFilter()) : nullptr;
    if (!m_pSource || !Open()) {
        Close();
        return false;
    }
    m_types = StreamTypes(*m_format);
    for (unsigned i = 0; i < m_format->nb_streams; ++i)
        m_outputs.push_back(
            &AddPin(PinDirection::Output, QStringLiteral("Stream %1").arg(i, 2, 10, QChar('0'))));
    return true;
}

// An output pin must not lead to Close: Close disconnects the outputs itself, and running it again
// from here would change m_outputs while it is being walked.
void FileSplitter::OnDisconnect(Pin& pin) {
    if (&pin == &m_input)
        Close();
}

void FileSplitter::Close() {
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
    // Taken down from the user to the used: the format context reads through m_io, and m_io
    // through m_pSource.
    m_format.reset();
    m_io.reset();
    m_pSource.reset();
    m_bConsumed = false;
}

int FileSplitter::ReadBytes(void* opaque, uint8_t* buffer, int size) {
    auto* self = static_cast<FileSplitter*>(opaque);
    // Once stopping is asked for, libavformat gets no more bytes: whatever loop it is in over
    // the file (a search for the next chunk through damaged data, say) ends at once.
    if (self->m_stop.stop_requested())
        return AVERROR_EXIT;
    // An m_llDataEnd of 0 or more makes the file seem to end there; -1 sets no such end. With the
    // end at 1000 and the position at 900, a request for 4096 bytes is cut to 100, and the next
    // one gets the end of file.
    if (self->m_llDataEnd >= 0) {
        const int64_t left = self->m_llDataEnd - self->m_llReadPos;
        if (left <= 0)
            return AVERROR_EOF;
        size = int(std::min<int64_t>(size, left));
    }
    const int n = self->m_pSource->Read(self->m_llReadPos, buffer, size);
    if (n < 0)
        return AVERROR(EIO);
    if (n == 0)
        return AVERROR_EOF;
    self->m_llReadPos += n;
    return n;
}

// Nothing is read or moved in the source; only m_llReadPos changes, and the next ReadBytes starts
// from it. Sizes and offsets from the end are measured to m_llDataEnd when it is set, so that they
// agree with where ReadBytes stops. A target before the start is an error, one past the end is
// not.
int64_t FileSplitter::SeekBytes(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<FileSplitter*>(opaque);
    const int64_t length = self->m_llDataEnd >= 0 ? self->m_llDataEnd : self->m_pSource->Length();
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

// Used for the first opening and again by Prepare for a rerun, so it first puts back all reading
// state. Clearing m_stop matters in a rerun: a stop request left from the last run would make
// ReadBytes refuse every byte. FileLooksSound has its say before libavformat is set up.
bool FileSplitter::Open() {
    m_format.reset();
    m_io.reset();
    m_llReadPos = 0;
    m_llDataEnd = -1;
    m_bConsumed = false;
    m_stop = {};
    if (!FileLooksSound())
        return false;
    const char* reader = ReaderName();
    constexpr int kBufferSize = 64 * 1024;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    if (!buffer)
        return false;
    // The write callback is null, as this stream is only read. From here on m_io owns the buffer;
    // only when the allocation fails is it freed by hand.
    m_io.reset(avio_alloc_context(buffer, kBufferSize, 0, this, &ReadBytes, nullptr, &SeekBytes));
    if (!m_io) {
        av_free(buffer);
        return false;
    }
    AVFormatContext* context = avformat_alloc_context();
    if (!context)
        return false;
    context->pb = m_io.get();
    // Tells libavformat that pb is ours, so closing the input leaves m_io for its own handle to
    // free.
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    context->max_streams = limits::kMaxStreams;
    context->probesize = 1 << 20;
    context->format_probesize = 4096;
    // The format is named outright, so libavformat does not choose one from the file's contents.
    const AVInputFormat* format = av_find_input_format(reader);
    if (!format || avformat_open_input(&context, nullptr, format, nullptr) < 0)
        return Refuse("libavformat cannot read it"); // the failed open freed the context
    m_format.reset(context);
    if (m_format->nb_streams == 0 || m_format->nb_streams > unsigned(limits::kMaxStreams))
        return Refuse("no streams, or more than the limit");
    return StreamsAreSound();
}

// A count of 0, which negative counts are raised to, means no stretch: Stream then neither seeks
// nor counts packets.
void FileSplitter::SetStretch(int64_t start, int packets) {
    m_llStretchStart = std::max<int64_t>(0, start);
    m_nStretchPackets = std::max(0, packets);
}

bool FileSplitter::SeekToStretch() {
    // The stretch is found on the first connected picture stream, else on any connected one.
    int index = -1;
    for (size_t i = 0; i < m_outputs.size(); ++i) {
        if (!m_outputs[i]->IsConnected())
            continue;
        // Video replaces a choice that isn't video, but not an earlier video: with audio on stream
        // 0 and video on 1 and 2, all connected, the result is 1.
        if (index < 0 || (m_types[i].majortype == MajorType::Video &&
                          m_types[size_t(index)].majortype != MajorType::Video))
            index = int(i);
    }
    if (index < 0)
        return false;
    const AVStream& stream = *m_format->streams[index];
    // The start is counted from the beginning of the stream, so the stream's own start time is
    // added. At a time base of 1/25, a start of 20,000,000 units (2 s) is tick 50, or 60 if the
    // stream starts at 10.
    int64_t at =
        av_rescale_q(m_llStretchStart, AVRational{1, int(kUnitsPerSecond)}, stream.time_base);
    if (stream.start_time != AV_NOPTS_VALUE)
        at += stream.start_time;
    // Seeking backwards lands on a keyframe at or before the start, so that decoding can begin
    // there. The packets of the stretch are therefore counted from that point, which may lie
    // before the start asked for.
    return av_seek_frame(m_format.get(), index, at, AVSEEK_FLAG_BACKWARD) >= 0;
}

// segment.from and readUntil are in the time base of that stream, as they are used for seeking and
// compared with packet times unconverted. StreamSegment::kNone in either leaves that side open,
// and a negative stream means no segment.
void FileSplitter::SetSegment(int stream, const StreamSegment& segment, int64_t readUntil) {
    m_nSegmentStream = stream;
    m_segment = segment;
    m_llSegmentEnd = readUntil;
}

// Times come back strictly rising, in the stream's time base: an entry no later than the last one
// kept is dropped, so 0, 40, 40, 80 gives 0, 40, 80. Frames the index marks for discarding are
// left out. Empty when no file is open or the stream number is out of range.
std::vector<int64_t> FileSplitter::IndexedKeyframes(int stream) const {
    std::vector<int64_t> times;
    if (!m_format || stream < 0 || unsigned(stream) >= m_format->nb_streams)
        return times;
    AVStream* st = m_format->streams[stream];
    const int count = avformat_index_get_entries_count(st);
    for (int i = 0; i < count; ++i) {
        const AVIndexEntry* entry = avformat_index_get_entry(st, i);
        if (entry && (entry->flags & AVINDEX_KEYFRAME) && !(entry->flags & AVINDEX_DISCARD_FRAME) &&
            (times.empty() || entry->timestamp > times.back()))
            times.push_back(entry->timestamp);
    }
    return times;
}

// Finds out where a seek to an index time really lands, by making it and reading on to the
// stream's first packet. Answers that packet's pts, or kNone if it is not a keyframe or nothing
// could be read. This moves the reading position of the context Stream uses.
int64_t FileSplitter::FirstPacketAfterSeek(int stream, int64_t indexTime) {
    if (!m_format || stream < 0 || unsigned(stream) >= m_format->nb_streams ||
        av_seek_frame(m_format.get(), stream, indexTime, AVSEEK_FLAG_BACKWARD) < 0)
        return StreamSegment::kNone;
    ff::Packet packet = ff::MakePacket();
    while (packet && av_read_frame(m_format.get(), packet.get()) >= 0) {
        const bool ours = packet->stream_index == stream;
        const int64_t pts = packet->pts;
        const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        av_packet_unref(packet.get());
        if (ours)
            return key ? pts : StreamSegment::kNone;
    }
    return StreamSegment::kNone;
}

QString FileSplitter::Path() const {
    return m_pSource ? m_pSource->CurFile() : QString();
}

bool FileSplitter::SeekToSegment() {
    if (m_segment.from == StreamSegment::kNone)
        return true;
    return av_seek_frame(m_format.get(), m_nSegmentStream, m_segment.from, AVSEEK_FLAG_BACKWARD) >=
           0;
}

bool FileSplitter::PastSegment(const AVPacket& packet) const {
    if (m_llSegmentEnd == StreamSegment::kNone)
        return false;
    // Without a decoding time a packet's own is taken as one, later by the most a picture is
    // shown after it is decoded.
    if (packet.dts != AV_NOPTS_VALUE)
        return packet.dts >= m_llSegmentEnd;
    if (packet.pts == AV_NOPTS_VALUE)
        return false;
    // The margin is one second in stream ticks, which is 25 at a time base of 1/25: with the end
    // at 100, a packet without a dts is past it from pts 125.
    const AVRational base = m_format->streams[m_nSegmentStream]->time_base;
    return packet.pts >= m_llSegmentEnd + av_rescale_q(1, AVRational{1, 1}, base);
}

bool FileSplitter::DeliverEndOfStream() {
    for (Pin* output : m_outputs)
        if (output->IsConnected() && !output->DeliverEndOfStream())
            return false;
    return true;
}

// The first run uses the context opened on connecting. A later one opens the file afresh, and must
// find as many streams as there are pins, because a packet's stream number picks its pin.
bool FileSplitter::Prepare() {
    // A second run over the same connection reads the file from its start again.
    if (m_bConsumed && m_pSource)
        return Open() && m_format->nb_streams == m_outputs.size();
    return true;
}

// The token is also kept in m_stop, so that a stop reaches ReadBytes in the middle of a
// libavformat call and not just between packets. m_bConsumed is set before anything is read, so
// even a run cut short makes the next Prepare reopen the file.
bool FileSplitter::Stream(std::stop_token token) {
    if (!m_format)
        return false;
    m_bConsumed = true;
    m_stop = token;
    ff::Packet packet = ff::MakePacket();
    if (!packet)
        return false;
    if (m_nStretchPackets > 0 && !SeekToStretch())
        return false;
    if (m_nSegmentStream >= 0 && !SeekToSegment())
        return false;
    // A picture stream coded in stretches side by side, each read by a splitter of its own:
    // its packets are passed over here, and the stretches' coded packets go out in their
    // place, in order.
    std::unique_ptr<SegmentedVideo> segmented;
    // Only a run over the whole file hands a picture stream on this way; a splitter with a stretch
    // or segment of its own reads its part plainly.
    if (m_nStretchPackets == 0 && m_nSegmentStream < 0)
        segmented = SegmentedVideo::For(*this, m_outputs, token);
    const int segmentedStream = segmented ? segmented->Stream() : -1;
    // Packets each connected stream has still to deliver in a stretch; streams not connected
    // have none to deliver.
    std::vector<int> left(m_outputs.size(), 0);
    size_t streamsLeft = 0;
    for (size_t i = 0; i < m_outputs.size(); ++i)
        if (m_outputs[i]->IsConnected()) {
            left[i] = m_nStretchPackets;
            ++streamsLeft;
        }
    while (!token.stop_requested()) {
        // Each packet read must be unreferenced on every path out of this loop body, since Deliver
        // leaves it with the caller.
        const int rc = av_read_frame(m_format.get(), packet.get());
        if (rc == AVERROR_EOF)
            return EndIsSound() && (!segmented || segmented->DeliverAll(token)) &&
                   DeliverEndOfStream();
        if (rc < 0)
            return false;
        const int index = packet->stream_index;
        // The end of the one segment stream ends the run for all connected outputs, as if the file
        // had ended there.
        if (index == m_nSegmentStream && PastSegment(*packet)) {
            av_packet_unref(packet.get());
            return DeliverEndOfStream();
        }
        if (index == segmentedStream) {
            // The passed-over packet serves as a clock: its time tells how far the coded stretches
            // may go out now, which keeps them in step with the other streams' packets in the
            // file.
            const int64_t at = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
            av_packet_unref(packet.get());
            if (!segmented->DeliverUntil(at, token))
                return false;
            continue;
        }
        bool ok = true;
        // A stream number without a pin is skipped, and so is a packet for a pin that nobody
        // connected or whose share of the stretch is used up.
        if (index >= 0 && size_t(index) < m_outputs.size() && m_outputs[index]->IsConnected() &&
            (m_nStretchPackets == 0 || left[size_t(index)] > 0)) {
            ok = m_outputs[index]->Deliver(packet.get());
            // With two connected streams and a stretch of 10, the first to reach 10 has its
            // further packets dropped until the other has 10 as well; then streamsLeft is 0 and
            // the run ends without reading on.
            if (m_nStretchPackets > 0 && --left[size_t(index)] == 0 && --streamsLeft == 0) {
                av_packet_unref(packet.get());
                return ok && DeliverEndOfStream();
            }
        }
        av_packet_unref(packet.get());
        if (!ok)
            return false;
    }
    // Reached when a stop is seen between packets: that counts as success, but no end of stream is
    // delivered.
    return true;
}

} // namespace platform::media
