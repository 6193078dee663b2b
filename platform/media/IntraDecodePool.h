// Packets of a stream whose frames each stand alone (intra-only: MJPEG and the like) decoded on
// several threads at once, each with a decoder of its own, the frames coming out in packet
// order. For decoders that have no threads of their own: the thread that feeds them would
// otherwise bound the whole transcode. What is held stays bounded: a fixed number of packets
// in flight, decoded or not.
#pragma once

#include "platform/base/WorkerThreads.h"
#include "platform/media/Ffmpeg.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::media {

class IntraDecodePool {
public:
    // Opens one decoder per worker; Workers() is 0 when none could be had or started.
    IntraDecodePool(const AVCodec* codec, const AVCodecParameters& parameters, AVRational timeBase,
                    int workers, size_t maxInFlight);
    // Stops the workers (a packet being decoded is finished) and waits for them.
    ~IntraDecodePool();
    IntraDecodePool(const IntraDecodePool&) = delete;
    IntraDecodePool& operator=(const IntraDecodePool&) = delete;

    // Whether a decoder with frames that stand alone and no threads of its own would gain.
    static bool Suits(const AVCodec* codec);

    int Workers() const { return m_workers.Started(); }
    // Whether as many packets as may be are in flight.
    bool Full() const;
    bool Empty() const;
    // Queues a reference to the packet.
    bool Submit(const AVPacket* packet);
    // The oldest packet in flight and its frames (none for a damaged one), once it is decoded;
    // with wait false, false when it is not decoded yet. False when nothing is in flight.
    bool TakeOldest(ff::Packet* packet, std::vector<ff::Frame>* frames, bool wait);

private:
    struct Slot {
        ff::Packet packet;
        std::vector<ff::Frame> frames;
        bool bDone = false;
    };

    void Work(AVCodecContext* context);

    std::vector<ff::CodecContext> m_contexts;
    size_t m_nMaxInFlight;
    mutable std::mutex m_mutex;
    std::condition_variable m_work;               // workers: a packet arrived, or stop
    std::condition_variable m_decoded;            // the feeder: a packet was decoded
    std::deque<std::shared_ptr<Slot>> m_inFlight; // in packet order
    std::deque<std::shared_ptr<Slot>> m_waiting;  // not yet taken by a worker
    bool m_bStop = false;
    size_t m_nNextContext = 0;
    platform::WorkerThreads m_workers; // last: the threads go before what they use
};

} // namespace platform::media
