// One step of the stream (scaling, coding) on a thread of its own, so that it overlaps with the
// steps before it on the streaming thread. Frames wait in a short queue (the sender waits while
// it is full, which bounds what is held); what the step makes of them comes back in their order
// for the streaming thread to deliver. While the thread runs, the step's state is its alone.
#pragma once

#include "platform/base/WorkerThreads.h"
#include "platform/media/Ffmpeg.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace platform::media {

template <typename Output> class StageThread {
public:
    // The step: a frame (null at the end) to what it gives; false on failure, which ends it.
    using Step = std::function<bool(ff::Frame, std::vector<Output>&)>;

    // Starts the thread; Started() is false when the system refused it.
    StageThread(size_t maxQueuedFrames, Step step)
        : m_maxQueued(std::max<size_t>(1, maxQueuedFrames)), m_step(std::move(step)) {
        m_thread.Start(1, [this] { Work(); });
    }
    // Abandons what is queued and joins the thread.
    ~StageThread() {
        {
            const std::lock_guard lock(m_mutex);
            m_bCancel = true;
        }
        m_changed.notify_all();
        m_thread.JoinAll();
    }
    StageThread(const StageThread&) = delete;
    StageThread& operator=(const StageThread&) = delete;

    bool Started() const { return m_thread.Started() > 0; }

    // Queues a reference to the frame, or with null the end; waits while the queue is full.
    // False once the step has failed.
    bool Send(const AVFrame* frame) {
        ff::Frame copy;
        if (frame) {
            copy.reset(av_frame_clone(frame));
            if (!copy)
                return false;
        }
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_bFailed || m_frames.size() < m_maxQueued; });
        if (m_bFailed)
            return false;
        m_frames.push_back(std::move(copy));
        lock.unlock();
        m_changed.notify_all();
        return true;
    }

    // Moves what the step has given so far into `outputs`; with `untilEnd`, first waits until
    // the end has been sent and taken. False once the step has failed.
    bool Collect(std::vector<Output>& outputs, bool untilEnd) {
        std::unique_lock lock(m_mutex);
        if (untilEnd)
            m_changed.wait(lock, [this] { return m_bFailed || m_bEnded; });
        for (Output& output : m_outputs)
            outputs.push_back(std::move(output));
        m_outputs.clear();
        return !m_bFailed;
    }

private:
    void Work() {
        for (;;) {
            ff::Frame frame;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return m_bCancel || !m_frames.empty(); });
                if (m_bCancel)
                    return;
                frame = std::move(m_frames.front());
                m_frames.pop_front();
            }
            m_changed.notify_all(); // room for the sender
            const bool end = !frame;
            std::vector<Output> given;
            const bool ok = m_step(std::move(frame), given);
            {
                const std::lock_guard lock(m_mutex);
                for (Output& output : given)
                    m_outputs.push_back(std::move(output));
                m_bFailed = m_bFailed || !ok;
                m_bEnded = m_bEnded || (end && ok);
            }
            m_changed.notify_all();
            if (!ok || end)
                return;
        }
    }

    size_t m_maxQueued;
    Step m_step;
    std::mutex m_mutex;
    std::condition_variable m_changed; // a frame queued or taken, an output, failure, the end
    std::deque<ff::Frame> m_frames;    // null: the end
    std::deque<Output> m_outputs;
    bool m_bFailed = false;
    bool m_bEnded = false;
    bool m_bCancel = false;
    platform::WorkerThreads m_thread; // last: the thread goes before what it uses
};

} // namespace platform::media
