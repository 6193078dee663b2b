/*
 * Decodes packets on several threads and gives the results back in the order they were submitted.
 * Submit puts one shared slot into two queues: workers take it from m_waiting, while it keeps its
 * place in m_inFlight until TakeOldest removes it. One mutex guards both queues and the slots'
 * results, but decoding runs outside it, on a context that belongs to one worker. The feeder is
 * expected to check Workers() first and Full() before each Submit, which does not enforce the
 * limit itself.
 */
#include "platform/media/IntraDecodePool.h"

#include "platform/media/MediaLimits.h"

#include <algorithm>

namespace platform::media {

bool IntraDecodePool::Suits(const AVCodec* codec) {
    // MJPEG only: its pictures are checked to be alike before they go to the pool (see
    // Decoder.cpp); FFmpeg's MJPEG decoder has no threads of its own.
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec->id);
    // A decoder with delay would give a packet's frame only after later packets, and those may go
    // to another worker.
    return codec->id == AV_CODEC_ID_MJPEG && descriptor &&
           (descriptor->props & AV_CODEC_PROP_INTRA_ONLY) &&
           !(codec->capabilities & (AV_CODEC_CAP_FRAME_THREADS | AV_CODEC_CAP_DELAY));
}

IntraDecodePool::IntraDecodePool(const AVCodec* codec, const AVCodecParameters& parameters,
                                 AVRational timeBase, int workers, size_t maxInFlight)
    : m_nMaxInFlight(std::max<size_t>(maxInFlight, 1)) {
    for (int i = 0; i < workers; ++i) {
        ff::CodecContext context(avcodec_alloc_context3(codec));
        // Any failure returns before the threads start, so Workers() stays 0 even if earlier
        // decoders were opened.
        if (!context || avcodec_parameters_to_context(context.get(), &parameters) < 0)
            return;
        context->pkt_timebase = timeBase;
        context->thread_count = 1; // the pool is the threads
        context->max_pixels = limits::kMaxPixels;
        if (avcodec_open2(context.get(), codec, nullptr) < 0)
            return;
        m_contexts.push_back(std::move(context));
    }
    // Each worker takes the next decoder; the vector does not change from here on.
    m_workers.Start(static_cast<int>(m_contexts.size()), [this] {
        AVCodecContext* context = nullptr;
        {
            // The threads start side by side, so the index is read and advanced under the lock.
            std::lock_guard lock(m_mutex);
            context = m_contexts[m_nNextContext++].get();
        }
        Work(context);
    });
}

IntraDecodePool::~IntraDecodePool() {
    {
        // Set under the lock, so a worker between its test and its wait cannot miss the wake-up.
        // Packets still waiting are not decoded.
        std::lock_guard lock(m_mutex);
        m_bStop = true;
    }
    m_work.notify_all();
    m_workers.JoinAll();
}

bool IntraDecodePool::Full() const {
    std::lock_guard lock(m_mutex);
    return m_inFlight.size() >= m_nMaxInFlight;
}

bool IntraDecodePool::Empty() const {
    std::lock_guard lock(m_mutex);
    return m_inFlight.empty();
}

bool IntraDecodePool::Submit(const AVPacket* packet) {
    auto slot = std::make_shared<Slot>();
    slot->packet = ff::MakePacket();
    if (!slot->packet || av_packet_ref(slot->packet.get(), packet) < 0)
        return false;
    {
        // Both queues change under one lock, which keeps them in the same order.
        std::lock_guard lock(m_mutex);
        m_inFlight.push_back(slot);
        m_waiting.push_back(std::move(slot));
    }
    m_work.notify_one();
    return true;
}

bool IntraDecodePool::TakeOldest(ff::Packet* packet, std::vector<ff::Frame>* frames, bool wait) {
    std::unique_lock lock(m_mutex);
    if (m_inFlight.empty())
        return false;
    // Waiting releases the lock, so only one thread may take: another could empty the queue that
    // front() looks at.
    if (wait)
        m_decoded.wait(lock, [this] { return m_inFlight.front()->bDone; });
    if (!m_inFlight.front()->bDone)
        return false;
    *frames = std::move(m_inFlight.front()->frames);
    *packet = std::move(m_inFlight.front()->packet);
    m_inFlight.pop_front();
    return true;
}

void IntraDecodePool::Work(AVCodecContext* context) {
    ff::Frame frame = ff::MakeFrame();
    for (;;) {
        std::shared_ptr<Slot> slot;
        {
            std::unique_lock lock(m_mutex);
            m_work.wait(lock, [this] { return m_bStop || !m_waiting.empty(); });
            if (m_bStop)
                return;
            slot = std::move(m_waiting.front());
            m_waiting.pop_front();
        }
        // Without a frame or after an error the slot is still marked done, with no frames, so
        // TakeOldest does not wait for ever.
        std::vector<ff::Frame> frames;
        // A damaged packet gives no frame, as the decoder on one thread skips it.
        if (frame && avcodec_send_packet(context, slot->packet.get()) >= 0) {
            while (avcodec_receive_frame(context, frame.get()) >= 0) {
                frame->pts = frame->best_effort_timestamp;
                // The frame is given away, so the next receive needs a new one.
                frames.push_back(std::move(frame));
                frame = ff::MakeFrame();
                if (!frame)
                    break;
            }
        }
        {
            std::lock_guard lock(m_mutex);
            slot->frames = std::move(frames);
            slot->bDone = true;
        }
        m_decoded.notify_all();
    }
}

} // namespace platform::media
