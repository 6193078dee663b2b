#include "platform/media/SegmentedVideo.h"

#include "platform/base/Diagnostics.h"
#include "platform/base/PathText.h"
#include "platform/media/FileSource.h"
#include "platform/media/FileSplitter.h"
#include "platform/media/FilterGraph.h"
#include "platform/media/GraphRun.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>

namespace platform::media {

namespace {

// Each stretch runs on about this many CPUs: one decoder, scaler and encoder on four keep them
// busy, where one run on many CPUs leaves most idle. Each stretch's encoder holds what the
// whole stream's would (its frames for as many threads), so two at a time hold about twice
// what one run does: no more run at once.
constexpr int kCpusPerSegment = 4;
constexpr int kMostConcurrent = 2;
// Shorter clips are coded in one run: starting the stretches' readers and encoders would take
// about what the stretches save.
constexpr int64_t kShortestCut = 12 * kUnitsPerSecond;
// Longer stretches are cut again, so that a long clip is spread over the runs evenly. Each cut
// costs a keyframe and a fresh start of the rate control: a minute in four stretches of 15 s
// lost up to 0.003 of SSIM against ffmpeg's copy where two lost 0.0004, and held a fifth more
// memory, for no time saved.
constexpr int64_t kLongestSegment = 30 * kUnitsPerSecond;
// Two cuts closer than this in a clip cut for the CPUs' sake are one.
constexpr int64_t kShortestSegment = 2 * kUnitsPerSecond;
// Coded packets of a stretch waiting for the ones before it, at most.
constexpr size_t kWaitingBytes = size_t(32) << 20;
// A stretch reads on this far past the next one's keyframe: the frames its last slots need
// are decoded by then (a slot's nearest frame lies within one output frame and a half).
constexpr int64_t kReadPastNextMs = 250;
// The decoder threads that find the stream's first frame.
constexpr int kFirstFrameThreads = 2;
// Packets at most read to find it.
constexpr int kFirstFramePackets = 64;

// Stretches asked for by the environment (a test's short clip cut in several); 1 codes every
// stream in one run, none or 0 leaves the choice to the CPUs and the clip's length.
int SegmentsAskedFor() {
    bool ok = false;
    const int asked = qEnvironmentVariableIntValue("OSTREL_MOVIE_SEGMENTS", &ok);
    return ok ? std::max(0, asked) : 0;
}

// The renderer at the end of a stretch's graph: hands the coded packets to the stretches'
// queue.
class SegmentSink : public Filter {
public:
    SegmentSink(SegmentedVideo& owner, size_t index)
        : Filter(QStringLiteral("Stretch Sink")), m_owner(owner), m_nIndex(index) {
        AddPin(PinDirection::Input, QStringLiteral("In"));
    }

protected:
    bool Accepts(const Pin& pin, const MediaType& type) const override {
        return pin.QueryDirection() == PinDirection::Input && type.subtype == Subtype::Compressed &&
               type.majortype == MajorType::Video;
    }
    bool Receive(Pin& pin, AVPacket* packet) override {
        return packet && Graph() &&
               m_owner.Take(m_nIndex, *packet, pin.ConnectionMediaType().timeBase,
                            Graph()->StreamingStopToken());
    }
    bool EndOfStream(Pin&) override {
        m_owner.Finish(m_nIndex);
        ReportRendered();
        return true;
    }
    bool IsRenderer() const override { return true; }

private:
    SegmentedVideo& m_owner;
    size_t m_nIndex;
};

// A renderer that keeps the time of the first frame it receives and then ends the run.
class FirstFrameTime : public Filter {
public:
    FirstFrameTime() : Filter(QStringLiteral("First Frame Time")) {
        AddPin(PinDirection::Input, QStringLiteral("In"));
    }
    int64_t Time() const { return m_llTime; }

protected:
    bool Accepts(const Pin& pin, const MediaType& type) const override {
        return pin.QueryDirection() == PinDirection::Input &&
               type.subtype == Subtype::Uncompressed && type.majortype == MajorType::Video;
    }
    bool Receive(Pin&, AVFrame* frame) override {
        m_llTime = frame->pts;
        return false; // nothing more is needed
    }
    bool EndOfStream(Pin&) override {
        ReportRendered();
        return true;
    }
    bool IsRenderer() const override { return true; }

private:
    int64_t m_llTime = StreamSegment::kNone;
};

// The filter behind a pin that codes its stream in stretches: along the chain of filters with
// one way on (decoder, converter) to the first that offers it.
SegmentedCoding* CodingBehind(const Pin& pin) {
    std::shared_ptr<Pin> next = pin.ConnectedTo();
    for (int hop = 0; next && hop < 4; ++hop) {
        const std::shared_ptr<Filter> filter = next->QueryFilter();
        if (!filter)
            return nullptr;
        if (SegmentedCoding* coding = filter->QuerySegmentedCoding())
            return coding;
        std::shared_ptr<Pin> out;
        for (const auto& candidate : filter->EnumPins())
            if (candidate->QueryDirection() == PinDirection::Output) {
                if (out)
                    return nullptr; // a filter that branches is not a chain
                out = candidate;
            }
        next = out ? out->ConnectedTo() : nullptr;
    }
    return nullptr;
}

// A graph reading the file with a fresh splitter of the prototype's kind.
struct Reading {
    std::shared_ptr<FilterGraph> graph;
    std::shared_ptr<FileSplitter> splitter;
};

bool OpenReading(const QString& path, const FileSplitter& prototype, Reading& reading) {
    reading.graph = FilterGraph::Create();
    reading.splitter = prototype.MakeSibling();
    auto source = std::make_shared<FileSource>();
    return reading.graph && reading.splitter && reading.graph->AddFilter(source) &&
           reading.graph->AddFilter(reading.splitter) && source->Load(path) &&
           reading.graph->Connect(FirstFreePin(source, PinDirection::Output),
                                  FirstFreePin(reading.splitter, PinDirection::Input));
}

std::shared_ptr<Pin> OutputOf(const FileSplitter& splitter, int stream) {
    int index = 0;
    for (const auto& pin : splitter.EnumPins())
        if (pin->QueryDirection() == PinDirection::Output && index++ == stream)
            return pin;
    return nullptr;
}

// The time of the stream's first frame as its decoder gives it: where the whole stream's
// slots start.
int64_t FirstFrameOf(Reading& reading, int stream) {
    auto tap = std::make_shared<FirstFrameTime>();
    StreamSegment threads;
    threads.threads = kFirstFrameThreads;
    reading.splitter->SetSegment(stream, threads, StreamSegment::kNone);
    reading.splitter->SetStretch(0, kFirstFramePackets);
    const std::shared_ptr<Pin> pin = OutputOf(*reading.splitter, stream);
    if (!pin || !reading.graph->AddFilter(tap) ||
        !reading.graph->Connect(pin, FirstFreePin(tap, PinDirection::Input)))
        return StreamSegment::kNone;
    RunToEnd(*reading.graph, nullptr); // ends as the tap has its frame
    return tap->Time();
}

// Where the stretches after the first start: at the keyframes nearest equal parts of the
// stream, each the time of the keyframe's packet as read after a seek there.
std::vector<int64_t> CutsOf(FileSplitter& reader, int stream, const MediaType& type, int count,
                            bool forced) {
    // A Matroska reader reads the file's index (its cues) at the first seek.
    reader.FirstPacketAfterSeek(stream, 0);
    const std::vector<int64_t> keyframes = reader.IndexedKeyframes(stream);
    std::vector<int64_t> starts;
    if (keyframes.size() < 2 || count < 2)
        return starts;
    const AVRational base = ff::ToAv(type.timeBase);
    const int64_t first = keyframes.front();
    const int64_t length = av_rescale_q(type.duration, AVRational{1, int(kUnitsPerSecond)}, base);
    const int64_t shortest =
        forced ? 1 : av_rescale_q(kShortestSegment, AVRational{1, int(kUnitsPerSecond)}, base);
    int64_t last = first;
    for (int cut = 1; cut < count; ++cut) {
        const int64_t wanted = first + length * cut / count;
        const auto nearest = std::min_element(
            keyframes.begin() + 1, keyframes.end(), [wanted](int64_t a, int64_t b) {
                return std::llabs(a - wanted) < std::llabs(b - wanted);
            });
        if (*nearest - last < shortest || first + length - *nearest < shortest)
            continue;
        // Readers compare a seek's time with their index as decoding times (Matroska's cues) or
        // as the presentation times the index's stand for (MP4's, whose entries are decoding
        // times): just before the next keyframe's entry is this keyframe in either.
        const auto next = nearest + 1;
        const int64_t start =
            reader.FirstPacketAfterSeek(stream, next == keyframes.end() ? INT64_MAX : *next - 1);
        if (start == StreamSegment::kNone || (!starts.empty() && start <= starts.back()))
            continue;
        starts.push_back(start);
        last = *nearest;
    }
    return starts;
}

bool SameCodedStream(const MediaType& a, const MediaType& b) {
    if (!a.parameters || !b.parameters || !(a.timeBase == b.timeBase))
        return false;
    const AVCodecParameters& x = *a.parameters;
    const AVCodecParameters& y = *b.parameters;
    return x.codec_id == y.codec_id && x.width == y.width && x.height == y.height &&
           x.extradata_size == y.extradata_size &&
           (x.extradata_size == 0 ||
            std::memcmp(x.extradata, y.extradata, size_t(x.extradata_size)) == 0);
}

} // namespace

std::unique_ptr<SegmentedVideo> SegmentedVideo::For(FileSplitter& splitter,
                                                    const std::vector<Pin*>& outputs,
                                                    std::stop_token stop) {
    const int asked = SegmentsAskedFor();
    if (asked == 1)
        return nullptr;
    int stream = -1;
    SegmentedCoding* coding = nullptr;
    for (size_t i = 0; i < outputs.size() && !coding; ++i) {
        const MediaType& type = outputs[i]->ConnectionMediaType();
        if (outputs[i]->IsConnected() && type.majortype == MajorType::Video &&
            type.subtype == Subtype::Compressed) {
            coding = CodingBehind(*outputs[i]);
            stream = int(i);
        }
    }
    if (!coding)
        return nullptr;
    const MediaType type = outputs[size_t(stream)]->ConnectionMediaType();
    const int cpus = platform::UsableCpus();
    SegmentPlan plan;
    int count = asked;
    if (asked > 1) {
        plan.concurrent = std::clamp(cpus / 2, 1, asked);
    } else {
        plan.concurrent = std::min(kMostConcurrent, cpus / kCpusPerSegment);
        if (plan.concurrent < 2 || type.duration < kShortestCut)
            return nullptr;
        count = std::max<int>(plan.concurrent,
                              int((type.duration + kLongestSegment - 1) / kLongestSegment));
    }
    plan.threads = std::max(1, cpus / plan.concurrent);
    if (type.timeBase.num <= 0 || type.timeBase.den <= 0 || type.duration <= 0 ||
        stop.stop_requested())
        return nullptr;
    const QString path = splitter.Path();
    Reading reading;
    if (!OpenReading(path, splitter, reading))
        return nullptr;
    plan.starts = CutsOf(*reading.splitter, stream, type, count, asked > 1);
    if (plan.starts.empty())
        return nullptr;
    std::unique_ptr<SegmentedVideo> segmented(
        new SegmentedVideo(path, reading.splitter, stream, type.timeBase, plan, *coding));
    if (segmented->m_workers.Start(plan.concurrent, [raw = segmented.get()] { raw->Work(); }) == 0)
        return nullptr;
    // The first stretch starts from the stream's first frame and needs no origin: it runs
    // while the others wait for it.
    const int64_t origin = FirstFrameOf(reading, stream);
    if (origin == StreamSegment::kNone || origin >= plan.starts.front())
        return nullptr;
    {
        std::lock_guard lock(segmented->m_mutex);
        segmented->m_llOrigin = origin;
    }
    segmented->m_changed.notify_all();
    qCInfo(platform::LogMedia) << platform::FileNameOf(path) << "coded in" << plan.starts.size() + 1
                               << "stretches," << plan.concurrent << "at a time on" << plan.threads
                               << "threads each";
    return segmented;
}

SegmentedVideo::SegmentedVideo(QString path, std::shared_ptr<FileSplitter> prototype, int stream,
                               Rational streamBase, SegmentPlan plan, SegmentedCoding& coding)
    : m_strPath(std::move(path)), m_pPrototype(std::move(prototype)), m_nStream(stream),
      m_plan(std::move(plan)), m_coding(coding), m_streamBase(ff::ToAv(streamBase)),
      m_segments(m_plan.starts.size() + 1) {}

SegmentedVideo::~SegmentedVideo() {
    {
        std::lock_guard lock(m_mutex);
        m_cancel.store(true);
    }
    m_changed.notify_all();
    m_workers.JoinAll();
}

void SegmentedVideo::Work() {
    for (;;) {
        size_t index = 0;
        {
            // A stretch starts only while the ones it would wait for are few.
            std::unique_lock lock(m_mutex);
            // and, after the first, once the stream's first frame is known.
            m_changed.wait(lock, [this] {
                return m_cancel.load() || m_bFailed || m_nNext >= m_segments.size() ||
                       (m_nNext < m_nHead + size_t(2 * m_plan.concurrent) &&
                        (m_nNext == 0 || m_llOrigin != StreamSegment::kNone));
            });
            if (m_cancel.load() || m_bFailed || m_nNext >= m_segments.size())
                return;
            index = m_nNext++;
        }
        if (!RunSegment(index)) {
            {
                std::lock_guard lock(m_mutex);
                m_bFailed = m_bFailed || !m_cancel.load();
            }
            m_changed.notify_all();
            return;
        }
    }
}

bool SegmentedVideo::RunSegment(size_t index) {
    Reading reading;
    if (!OpenReading(m_strPath, *m_pPrototype, reading))
        return false;
    StreamSegment segment;
    {
        std::lock_guard lock(m_mutex);
        segment.origin = index == 0 ? StreamSegment::kNone : m_llOrigin;
    }
    segment.from = index == 0 ? StreamSegment::kNone : m_plan.starts[index - 1];
    segment.to = index < m_plan.starts.size() ? m_plan.starts[index] : StreamSegment::kNone;
    segment.threads = m_plan.threads;
    const int64_t readUntil =
        segment.to == StreamSegment::kNone
            ? StreamSegment::kNone
            : segment.to + av_rescale_q(kReadPastNextMs, AVRational{1, 1000}, m_streamBase);
    reading.splitter->SetSegment(m_nStream, segment, readUntil);
    const std::shared_ptr<Filter> compressor = m_coding.MakeCopy();
    auto sink = std::make_shared<SegmentSink>(*this, index);
    const std::shared_ptr<Pin> pin = OutputOf(*reading.splitter, m_nStream);
    if (!compressor || !pin || !reading.graph->AddFilter(compressor) ||
        !reading.graph->AddFilter(sink) ||
        !reading.graph->Connect(pin, FirstFreePin(compressor, PinDirection::Input)) ||
        !reading.graph->Connect(FirstFreePin(compressor, PinDirection::Output),
                                FirstFreePin(sink, PinDirection::Input)))
        return false;
    const std::shared_ptr<Pin> coded = sink->EnumPins().front();
    if (!SameCodedStream(coded->ConnectionMediaType(), m_coding.CodedType())) {
        qCInfo(platform::LogMedia) << platform::FileNameOf(m_strPath) << "stretch" << index
                                   << "would not code the stream the copy declares";
        return false;
    }
    const RunEnd end = RunToEnd(*reading.graph, &m_cancel);
    return end == RunEnd::Complete || end == RunEnd::Cancelled;
}

bool SegmentedVideo::Take(size_t segment, const AVPacket& packet, Rational base,
                          std::stop_token stop) {
    ff::Packet copy(av_packet_clone(&packet));
    if (!copy)
        return false;
    std::unique_lock lock(m_mutex);
    m_codedBase = ff::ToAv(base);
    Segment& target = m_segments[segment];
    // A stretch ahead of the one going out waits while what it has coded is much.
    m_changed.wait(lock, stop, [&] {
        return m_cancel.load() || segment == m_nHead || target.bytes < kWaitingBytes;
    });
    if (m_cancel.load() || stop.stop_requested())
        return false;
    target.bytes += size_t(copy->size);
    target.packets.push_back(std::move(copy));
    lock.unlock();
    m_changed.notify_all();
    return true;
}

void SegmentedVideo::Finish(size_t segment) {
    {
        std::lock_guard lock(m_mutex);
        m_segments[segment].bDone = true;
    }
    m_changed.notify_all();
}

bool SegmentedVideo::DeliverUntil(int64_t until, std::stop_token stop) {
    return Deliver(until, false, stop);
}

bool SegmentedVideo::DeliverAll(std::stop_token stop) {
    return Deliver(StreamSegment::kNone, true, stop);
}

bool SegmentedVideo::Deliver(int64_t until, bool all, std::stop_token stop) {
    for (;;) {
        ff::Packet packet;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, stop, [this] {
                return m_bFailed || m_nHead >= m_segments.size() ||
                       !m_segments[m_nHead].packets.empty() || m_segments[m_nHead].bDone;
            });
            if (m_bFailed)
                return false;
            if (stop.stop_requested() || m_nHead >= m_segments.size())
                return true;
            Segment& head = m_segments[m_nHead];
            if (head.packets.empty()) {
                ++m_nHead; // done: the next stretch goes out now
                lock.unlock();
                m_changed.notify_all();
                continue;
            }
            const AVPacket& next = *head.packets.front();
            const int64_t at = next.dts != AV_NOPTS_VALUE ? next.dts : next.pts;
            if (!all && at != AV_NOPTS_VALUE &&
                av_compare_ts(at, m_codedBase, until, m_streamBase) > 0)
                return true;
            packet = std::move(head.packets.front());
            head.packets.pop_front();
            head.bytes -= size_t(packet->size);
        }
        m_changed.notify_all();
        if (!m_coding.DeliverCoded(packet.get()))
            return false;
    }
}

} // namespace platform::media
