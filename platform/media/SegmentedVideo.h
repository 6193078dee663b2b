// A picture stream coded in stretches side by side, each from a keyframe of the source to the
// next stretch's, by a graph of its own: a reading of the file by a splitter of the same kind,
// the decoder and converter the graph places, and a copy of the stream's compressor. One
// decoder feeding one encoder keeps only a few cores busy; several such runs keep them all.
// The stretches' packets go out in order through the stream's own compressor, as one stream:
// every stretch places its frames on the grid of the whole stream (its first frame's time),
// and the frames near a join are coded by exactly one stretch, so none is lost or shown twice.
// What is held stays bounded: a few stretches run at a time, and coded packets wait only for
// the stretches before theirs.
#pragma once

#include "platform/base/WorkerThreads.h"
#include "platform/media/Ffmpeg.h"
#include "platform/media/SegmentedCoding.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <stop_token>
#include <vector>

namespace platform::media {

class FileSplitter;
class Pin;

// How a stream is cut: where each stretch after the first starts (the presentation time of its
// keyframe, in the stream's base), how many stretches run at once and on how many threads each.
struct SegmentPlan {
    std::vector<int64_t> starts;
    int concurrent = 1;
    int threads = 0;
};

class SegmentedVideo {
public:
    // The stretches for the splitter's connected picture stream, running already; null when the
    // stream is coded better in one run (a short clip, few CPUs, too few keyframes, a
    // compressor that does not code in stretches) or cannot be cut.
    static std::unique_ptr<SegmentedVideo>
    For(FileSplitter& splitter, const std::vector<Pin*>& outputs, std::stop_token stop);
    // Stops every stretch still running and waits for them.
    ~SegmentedVideo();
    SegmentedVideo(const SegmentedVideo&) = delete;
    SegmentedVideo& operator=(const SegmentedVideo&) = delete;

    // The stream the stretches code: its packets are not to be delivered by the splitter.
    int Stream() const { return m_nStream; }
    // Delivers the coded packets in order, waiting for them, until the next one is decoded
    // after `until` (in the stream's base); false when a stretch failed.
    bool DeliverUntil(int64_t until, std::stop_token stop);
    // Delivers every packet that is left.
    bool DeliverAll(std::stop_token stop);

    // For the stretches' packet sinks, on their graphs' threads.
    bool Take(size_t segment, const AVPacket& packet, Rational base, std::stop_token stop);
    void Finish(size_t segment);

private:
    struct Segment {
        std::deque<ff::Packet> packets;
        size_t bytes = 0;
        bool bDone = false;
    };

    SegmentedVideo(QString path, std::shared_ptr<FileSplitter> prototype, int stream,
                   Rational streamBase, SegmentPlan plan, SegmentedCoding& coding);
    bool Deliver(int64_t until, bool all, std::stop_token stop);
    void Work();
    bool RunSegment(size_t index);

    const QString m_strPath;
    std::shared_ptr<FileSplitter> m_pPrototype; // makes each stretch's splitter
    const int m_nStream;
    const SegmentPlan m_plan;
    SegmentedCoding& m_coding;
    const AVRational m_streamBase; // of the source stream's times
    std::mutex m_mutex;
    std::condition_variable_any m_changed; // a packet, a stretch done or failed, a head moved on
    std::vector<Segment> m_segments;
    size_t m_nHead = 0;                        // the stretch whose packets go out now
    size_t m_nNext = 0;                        // the next stretch a worker takes
    int64_t m_llOrigin = StreamSegment::kNone; // the stream's first frame, once known
    AVRational m_codedBase{0, 1};
    bool m_bFailed = false;
    std::atomic<bool> m_cancel{false};
    platform::WorkerThreads m_workers; // last: the threads go before what they use
};

} // namespace platform::media
