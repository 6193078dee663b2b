#include "platform/media/cinepak/SegmentPipeline.h"

#include "platform/base/Diagnostics.h"

#include <algorithm>
#include <cstring>

namespace platform::media::cinepak {

namespace {

// What one worker's encoder state holds, in frames of the picture's size (measured: 17 MB at
// 1920 x 1080).
constexpr size_t kEncoderStateFrames = 3;
// With one worker per CPU, the encoder states and the frames waiting share this much: a large
// picture gets fewer workers and fewer frames waiting, so a 1080p copy holds about what an SD one
// does.
constexpr size_t kPipelineBudget = size_t(128) << 20;
constexpr int kMostWorkers = 16; // beyond 16, more segments wait
// Workers take half the CPUs, helpers the other half: the strips of a frame are coded at once,
// which shortens the wait for the first and the last segments, and half the workers hold half
// the encoder states and waiting frames. On 15 CPUs, 8 workers and 7 helpers coded a 640 x 480
// clip in 0.9 of the time 15 workers took, in 0.8 of the memory.
// Pictures up to 1280 x 720 share more, split so that every worker is fed: a segment's frames
// arrive in a burst and are coded at one worker's pace, so about half a segment waits for each
// worker. Split as for larger pictures, 1280 x 720 got 8 workers and room for 22 frames, and the
// workers waited for frames most of the time.
constexpr size_t kFedPipelineBudget = size_t(192) << 20;
constexpr size_t kLargestFedFrame = size_t(1280) * 720 * 3;
constexpr size_t kWaitingFramesPerWorker = kKeyframeInterval / 2;

} // namespace

SegmentPipeline::SegmentPipeline(const PipelineSettings& settings)
    : m_settings(settings),
      m_frameBytes(static_cast<size_t>(settings.width) * settings.height * 3) {
    int threads = settings.threads;
    m_frameBudget = settings.frameBudget;
    if (threads <= 0) {
        // Each worker holds its encoder's state; where pictures are fed, room for its share of
        // waiting frames too, else as much again as its state.
        const bool bFed = m_frameBytes <= kLargestFedFrame;
        const size_t budget = bFed ? kFedPipelineBudget : kPipelineBudget;
        const size_t state = std::max<size_t>(m_frameBytes * kEncoderStateFrames, 1);
        const size_t worker = bFed ? state + m_frameBytes * kWaitingFramesPerWorker : 2 * state;
        const int fit = static_cast<int>(std::max<size_t>(budget / worker, 2));
        const int wanted = std::min(kMostWorkers, (platform::UsableCpus() + 1) / 2);
        threads = std::min(wanted, fit);
        const size_t left = budget - std::min(budget, threads * state);
        const size_t fed = size_t(threads) * kWaitingFramesPerWorker * m_frameBytes;
        m_frameBudget =
            bFed ? std::max(std::min(left, std::max(settings.frameBudget, fed)), m_frameBytes * 2)
                 : std::min(settings.frameBudget, std::max(left, m_frameBytes * 2));
        if (fit < wanted)
            qCInfo(platform::LogMedia)
                << "Cinepak coding on" << threads << "threads with" << (m_frameBudget >> 20)
                << "MB of frames waiting: the picture is large";
    }
    // Room for every worker's segment, the one being filled and one waiting to be popped.
    m_maxSegments = static_cast<size_t>(threads) + 2;
    const int started = m_workers.Start(threads, [this] { Work(); });
    if (started < threads)
        qCInfo(platform::LogMedia)
            << "Cinepak coding on" << started << "threads of" << threads
            << (started == 0 ? "wanted, on the feeding thread meanwhile:" : "wanted:")
            << "the system refused to start the others";
    if (started == 0)
        m_pCallingThreadEncoder =
            std::make_unique<FrameEncoder>(settings.width, settings.height, settings.lambda);
    // Workers come first where the system refuses threads: helpers only speed them up.
    int helpers = settings.helpers;
    if (helpers < 0 && settings.threads <= 0) { // a frame's strips keep one helper fewer busy
        const int strips = StripCount(settings.width, settings.height);
        helpers = std::min(platform::UsableCpus() - started, (strips - 1) * started);
    }
    if (started > 0 && helpers > 0 && m_helpers.Start(helpers, [this] {
            while (m_strips.HelpOnce()) {
            }
        }) > 0)
        m_pHelpers.store(&m_strips);
}

SegmentPipeline::~SegmentPipeline() {
    {
        std::lock_guard lock(m_mutex);
        m_cancel.store(true);
        for (const auto& segment : m_segments)
            segment->changed.notify_all();
    }
    m_work.notify_all();
    m_strips.Stop();
    m_workers.JoinAll();
    m_helpers.JoinAll();
}

bool SegmentPipeline::HasRoomLocked() const {
    if (m_nPushed % kKeyframeInterval == 0 && m_segments.size() >= m_maxSegments)
        return false;
    return m_bufferedBytes == 0 || m_bufferedBytes + m_frameBytes <= m_frameBudget;
}

bool SegmentPipeline::HeadReadyLocked() const {
    return !m_segments.empty() &&
           (!m_segments.front()->output.empty() || m_segments.front()->bDone);
}

bool SegmentPipeline::HasRoom() const {
    std::lock_guard lock(m_mutex);
    return HasRoomLocked();
}

void SegmentPipeline::Push(const uint8_t* rgb, ptrdiff_t stride, int64_t pts) {
    Frame frame;
    frame.pts = pts;
    {
        // Buffers go round between the feeder and the workers instead of back to the heap.
        std::lock_guard lock(m_mutex);
        if (!m_spareFrames.empty()) {
            frame.rgb = std::move(m_spareFrames.back());
            m_spareFrames.pop_back();
        }
    }
    frame.rgb.resize(m_frameBytes);
    const size_t row = static_cast<size_t>(m_settings.width) * 3;
    for (int y = 0; y < m_settings.height; ++y)
        std::memcpy(frame.rgb.data() + y * row, rgb + y * stride, row);
    frame.pixels = frame.rgb.data();
    frame.stride = static_cast<ptrdiff_t>(row);
    Queue(std::move(frame));
}

void SegmentPipeline::Push(std::shared_ptr<const void> owner, const uint8_t* rgb, ptrdiff_t stride,
                           int64_t pts) {
    Frame frame;
    frame.pts = pts;
    frame.shared = std::move(owner);
    frame.pixels = rgb;
    frame.stride = stride;
    Queue(std::move(frame));
}

void SegmentPipeline::Queue(Frame frame) {
    std::shared_ptr<Segment> closed, current;
    bool opens = false;
    {
        std::lock_guard lock(m_mutex);
        opens = m_nPushed % kKeyframeInterval == 0;
        if (opens) {
            if (!m_segments.empty()) {
                closed = m_segments.back();
                closed->bClosed = true;
                closed->bDone = m_pCallingThreadEncoder != nullptr;
            }
            m_segments.push_back(std::make_shared<Segment>());
        }
        current = m_segments.back();
        current->input.push_back(std::move(frame));
        m_bufferedBytes += m_frameBytes;
        ++m_nPushed;
    }
    if (m_pCallingThreadEncoder) {
        CodeOnCallingThread();
        return;
    }
    if (closed)
        closed->changed.notify_one();
    if (opens)
        m_work.notify_one(); // a new segment for an idle worker
    current->changed.notify_one();
}

void SegmentPipeline::CodeOnCallingThread() {
    std::shared_ptr<Segment> segment;
    Frame frame;
    EncodedPacket packet;
    {
        std::lock_guard lock(m_mutex);
        segment = m_segments.back();
        frame = std::move(segment->input.front());
        segment->input.pop_front();
        packet.bKey = !segment->bTaken; // the segment's first frame
        segment->bTaken = true;
    }
    packet.pts = frame.pts;
    if (packet.bKey)
        m_pCallingThreadEncoder->Restart();
    m_pCallingThreadEncoder->Encode(frame.pixels, frame.stride, packet.bKey, packet.bytes,
                                    &m_cancel);
    frame.shared.reset();
    std::lock_guard lock(m_mutex);
    segment->output.push_back(std::move(packet));
    m_bufferedBytes -= m_frameBytes;
    if (!frame.rgb.empty())
        m_spareFrames.push_back(std::move(frame.rgb));
}

void SegmentPipeline::Finish() {
    std::shared_ptr<Segment> closed;
    {
        std::lock_guard lock(m_mutex);
        if (!m_segments.empty()) {
            closed = m_segments.back();
            closed->bClosed = true;
            closed->bDone = m_pCallingThreadEncoder != nullptr;
        }
        m_bFinished = true;
    }
    if (closed)
        closed->changed.notify_one();
}

bool SegmentPipeline::Pop(EncodedPacket* packet) {
    std::lock_guard lock(m_mutex);
    while (!m_segments.empty()) {
        Segment& head = *m_segments.front();
        if (!head.output.empty()) {
            *packet = std::move(head.output.front());
            head.output.pop_front();
            return true;
        }
        if (!head.bDone)
            return false;
        m_segments.pop_front();
    }
    return false;
}

bool SegmentPipeline::Drained() const {
    std::lock_guard lock(m_mutex);
    return m_bFinished && m_segments.empty();
}

void SegmentPipeline::WaitForRoom(std::stop_token stop) {
    std::unique_lock lock(m_mutex);
    m_progress.wait(lock, stop, [this] { return HasRoomLocked() || HeadReadyLocked(); });
}

void SegmentPipeline::WaitForOutput(std::stop_token stop) {
    std::unique_lock lock(m_mutex);
    m_progress.wait(lock, stop,
                    [this] { return HeadReadyLocked() || (m_bFinished && m_segments.empty()); });
}

void SegmentPipeline::Work() {
    // One encoder state per worker, restarted for every segment.
    FrameEncoder encoder(m_settings.width, m_settings.height, m_settings.lambda);
    for (;;) {
        std::shared_ptr<Segment> segment;
        {
            std::unique_lock lock(m_mutex);
            const auto untaken = [this] {
                return std::find_if(m_segments.begin(), m_segments.end(),
                                    [](const auto& s) { return !s->bTaken; });
            };
            m_work.wait(lock, [&] { return m_cancel.load() || untaken() != m_segments.end(); });
            if (m_cancel.load())
                return;
            segment = *untaken();
            segment->bTaken = true;
        }
        encoder.Restart();
        for (bool bFirst = true;; bFirst = false) {
            Frame frame;
            {
                std::unique_lock lock(m_mutex);
                segment->changed.wait(lock, [&] {
                    return m_cancel.load() || !segment->input.empty() || segment->bClosed;
                });
                if (m_cancel.load())
                    return;
                if (segment->input.empty()) {
                    segment->bDone = true;
                    break;
                }
                frame = std::move(segment->input.front());
                segment->input.pop_front();
            }
            EncodedPacket packet;
            packet.pts = frame.pts;
            packet.bKey = bFirst;
            if (!encoder.Encode(frame.pixels, frame.stride, bFirst, packet.bytes, &m_cancel,
                                m_pHelpers.load()))
                return;
            frame.shared.reset(); // outside the lock: it may free the pixels
            {
                std::lock_guard lock(m_mutex);
                segment->output.push_back(std::move(packet));
                m_bufferedBytes -= m_frameBytes;
                if (!frame.rgb.empty())
                    m_spareFrames.push_back(std::move(frame.rgb));
            }
            m_progress.notify_all();
        }
        m_progress.notify_all();
    }
}

} // namespace platform::media::cinepak
