// Frames spread over the cores. Each run of frames from one keyframe to the next (a segment)
// is coded by an encoder state of its own on a worker thread, so segments are coded in
// parallel and their packets come out in frame order; helper threads code strips of the
// workers' frames at the same time. What is held stays bounded whatever the video's length: the
// frames waiting to be coded by a byte budget, and the segments in flight by the number of
// workers. Workers the system refuses to start leave the work to those that did; with none at
// all, frames are coded on the thread that pushes them.
#pragma once

#include "platform/base/WorkerThreads.h"
#include "platform/media/cinepak/FrameEncoder.h"
#include "platform/media/cinepak/SharedParts.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace platform::media::cinepak {

struct PipelineSettings {
    int width = 0;
    int height = 0;
    int lambda = kDefaultLambda;
    int threads = 0;                       // 0: one per two usable CPUs, fewer for large pictures
    size_t frameBudget = size_t(96) << 20; // bytes of frames waiting to be coded, at most
    // Threads that take strips of the frames being coded. -1: with threads 0, one for each
    // usable CPU that no worker has (large pictures get fewer workers than CPUs), else none.
    int helpers = -1;
};

struct EncodedPacket {
    std::vector<uint8_t> bytes;
    int64_t pts = 0;
    bool bKey = false;
};

class SegmentPipeline {
public:
    explicit SegmentPipeline(const PipelineSettings& settings);
    // Stops the workers (a frame being coded is abandoned) and waits for them.
    ~SegmentPipeline();
    SegmentPipeline(const SegmentPipeline&) = delete;
    SegmentPipeline& operator=(const SegmentPipeline&) = delete;

    // Worker threads coding segments; 0 when frames are coded as they are pushed.
    int ThreadCount() const { return m_workers.Started(); }
    // Threads helping the workers with their frames' strips.
    int HelperCount() const { return m_helpers.Started(); }

    // Whether one more frame fits the bounds now.
    bool HasRoom() const;
    // Queues a copy of an RGB24 frame of the pipeline's size (whether or not there is room).
    void Push(const uint8_t* rgb, ptrdiff_t stride, int64_t pts);
    // Queues the frame itself, without a copy: `owner` keeps its pixels alive and unchanged
    // until it is coded.
    void Push(std::shared_ptr<const void> owner, const uint8_t* rgb, ptrdiff_t stride, int64_t pts);
    // No more frames will come.
    void Finish();
    // The next packet in frame order, when it is ready.
    bool Pop(EncodedPacket* packet);
    // After Finish: every packet has been popped.
    bool Drained() const;

    // Wait (without a timeout) until there is room or a packet to pop, or stop is requested.
    void WaitForRoom(std::stop_token stop);
    // Wait until a packet can be popped or everything is drained, or stop is requested.
    void WaitForOutput(std::stop_token stop);

private:
    struct Frame {
        std::vector<uint8_t> rgb;           // a copy, or empty when shared
        std::shared_ptr<const void> shared; // keeps the pixels of a frame not copied
        const uint8_t* pixels = nullptr;
        ptrdiff_t stride = 0;
        int64_t pts = 0;
    };
    struct Segment {
        std::deque<Frame> input;
        std::deque<EncodedPacket> output;
        bool bClosed = false; // no more frames will join
        bool bTaken = false;  // a worker codes it
        bool bDone = false;   // every frame has been coded
        // Its worker: a frame arrived, the segment closed, or stop. Only that worker is woken
        // for its frames, not every worker.
        std::condition_variable changed;
    };

    void Queue(Frame frame);
    void Work();
    // Without workers: codes the frame just pushed, on the calling thread.
    void CodeOnCallingThread();
    bool HasRoomLocked() const;
    bool HeadReadyLocked() const;

    PipelineSettings m_settings;
    size_t m_frameBytes;
    size_t m_frameBudget = 0;
    size_t m_maxSegments;
    mutable std::mutex m_mutex;
    std::condition_variable m_work;                  // idle workers: a segment arrived, or stop
    std::condition_variable_any m_progress;          // the feeder: a frame was coded
    std::deque<std::shared_ptr<Segment>> m_segments; // not yet fully popped, in order
    std::vector<std::vector<uint8_t>> m_spareFrames; // coded frames' buffers, for reuse
    size_t m_bufferedBytes = 0;
    int64_t m_nPushed = 0;
    bool m_bFinished = false;
    std::atomic<bool> m_cancel{false};
    std::unique_ptr<FrameEncoder> m_pCallingThreadEncoder; // without workers only
    SharedParts m_strips;                                  // frames' strips, for the helpers
    std::atomic<SharedParts*> m_pHelpers{nullptr};         // &m_strips once helpers run
    // Last: the threads go before what they use.
    platform::WorkerThreads m_helpers;
    platform::WorkerThreads m_workers;
};

} // namespace platform::media::cinepak
