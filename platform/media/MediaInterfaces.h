// The control, event, seeking and quality interfaces the graph and its filters hand out.
#pragma once

#include <QtGlobal>
#include <cstdint>

class QObject;

namespace platform::media {

enum class FilterState { Stopped, Paused, Running };

// Event codes of the graph's event queue.
enum MediaEventCode : long {
    EC_COMPLETE = 1,   // every renderer has received the end of the stream
    EC_USERABORT = 2,  // the run was ended by the user
    EC_ERRORABORT = 3, // the run was ended by an error
};

class MediaControl {
public:
    virtual ~MediaControl() = default;
    // Starts streaming on the graph's own thread. False when a filter could not prepare; an
    // EC_ERRORABORT event is queued then, so the run still ends through the event queue.
    virtual bool Run() = 0;
    // Stops streaming and waits for the graph's thread to end.
    virtual bool Stop() = 0;
    // The state; the engine changes state synchronously, so there is nothing to wait for.
    virtual bool GetState(int timeoutMs, FilterState* state) = 0;
};

class MediaEvents {
public:
    virtual ~MediaEvents() = default;
    // Every event queued from now on posts platform::PrivateMessageEvent(message, 0, instance)
    // to target; null stops the posting, and once this returns nothing more is posted.
    virtual bool SetNotifyWindow(QObject* target, int message, qintptr instance) = 0;
    // Takes the next event; waits up to timeoutMs for one (0: no waiting). False when none.
    virtual bool GetEvent(long* code, qintptr* param1, qintptr* param2, int timeoutMs) = 0;
    virtual bool FreeEventParams(long code, qintptr param1, qintptr param2) = 0;
};

// Positions and durations are media time, in 100-ns units: the engine keeps no other format.
class MediaSeeking {
public:
    virtual ~MediaSeeking() = default;
    // Duration of the output in 100-ns units.
    virtual bool GetDuration(int64_t* duration) = 0;
    // How far the output has been written, in 100-ns units.
    virtual bool GetCurrentPosition(int64_t* position) = 0;
};

class VideoCompression {
public:
    virtual ~VideoCompression() = default;
    // 0.0 (smallest) to 1.0 (best); a negative value leaves the encoder's own setting.
    virtual bool SetQuality(double quality) = 0;
    virtual bool GetQuality(double* quality) = 0;
};

} // namespace platform::media
