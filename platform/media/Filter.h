// A filter: a processing step with pins, joined to at most one graph.
#pragma once

#include "platform/media/MediaTypes.h"
#include "platform/media/Pin.h"

#include <QString>
#include <memory>
#include <stop_token>
#include <vector>

namespace platform::media {

class MediaSeeking;
class SegmentedCoding;

class Filter : public std::enable_shared_from_this<Filter> {
public:
    explicit Filter(QString name);
    virtual ~Filter();
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

    QString Name() const { return m_strName; }
    // The filter's pins in its own order (a snapshot).
    std::vector<std::shared_ptr<Pin>> EnumPins() const;
    // The graph the filter has joined, or null.
    FilterGraph* Graph() const { return m_pGraph; }

    // Position and duration of what the filter has written; null for filters that do not
    // write.
    virtual std::shared_ptr<MediaSeeking> QuerySeeking() { return nullptr; }
    // A video compressor whose stream may be coded in stretches by copies of itself; null for
    // every other filter.
    virtual SegmentedCoding* QuerySegmentedCoding() { return nullptr; }

protected:
    friend class Pin;
    friend class FilterGraph;

    Pin& AddPin(PinDirection direction, QString name);
    // Takes a pin out of the enumeration. It stays alive with the filter, so that references
    // held elsewhere remain valid; it must not be connected.
    void RetirePin(Pin& pin);
    std::shared_ptr<Pin> Share(Pin& pin);

    // Connection negotiation, called through the filter's pins (caller's thread, stopped).
    virtual std::vector<MediaType> MediaTypesOf(const Pin&) const { return {}; }
    virtual bool Accepts(const Pin&, const MediaType&) const { return false; }
    virtual bool Propose(const Pin&, const MediaType&, MediaType*) const { return false; }
    virtual bool OnConnect(Pin&, const MediaType&) { return true; }
    virtual void OnDisconnect(Pin&) {}
    virtual std::shared_ptr<VideoCompression> VideoCompressionOf(const Pin&) { return nullptr; }

    // Streaming into an input pin (graph's thread).
    virtual bool Receive(Pin&, AVPacket*) { return false; }
    virtual bool Receive(Pin&, AVFrame*) { return false; }
    virtual bool EndOfStream(Pin&) { return false; }

    // Run and stop, on the caller's thread: Prepare before streaming starts (false fails the
    // run), Release after it has ended, to drop every streaming resource.
    virtual bool Prepare() { return true; }
    virtual void Release() {}

    // A push source drives the stream on the graph's thread until its end (true) or an error
    // (false); it returns early, with true, when stopping is requested.
    virtual bool IsPushSource() const { return false; }
    virtual bool Stream(std::stop_token) { return true; }
    // A renderer ends the stream; the run is complete when every renderer has reported.
    virtual bool IsRenderer() const { return false; }
    void ReportRendered();

private:
    QString m_strName;
    std::vector<std::unique_ptr<Pin>> m_pins;
    std::vector<std::unique_ptr<Pin>> m_retiredPins;
    FilterGraph* m_pGraph = nullptr;
};

} // namespace platform::media
