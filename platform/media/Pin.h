// A pin: one end of a connection between two filters.
#pragma once

#include "platform/media/MediaTypes.h"

#include <QString>
#include <memory>
#include <vector>

struct AVPacket;
struct AVFrame;

namespace platform::media {

class Filter;
class FilterGraph;
class VideoCompression;

// Pins belong to their filter; a shared_ptr to a pin keeps its filter alive. Connections are
// made and broken only through the graph, and only while it is stopped.
class Pin {
public:
    Pin(Filter& owner, PinDirection direction, QString name);
    Pin(const Pin&) = delete;
    Pin& operator=(const Pin&) = delete;

    PinDirection QueryDirection() const { return m_direction; }
    QString Name() const { return m_strName; }
    std::shared_ptr<Filter> QueryFilter() const;
    Filter& Owner() const { return m_owner; }

    // The pin at the other end, or null when this end is not connected.
    std::shared_ptr<Pin> ConnectedTo() const;
    bool IsConnected() const { return m_pPeer != nullptr; }
    // The type the connection settled; meaningful while connected.
    const MediaType& ConnectionMediaType() const { return m_mediaType; }

    // Types an output pin offers, best first (an input pin offers none).
    std::vector<MediaType> EnumMediaTypes() const;
    // Whether an input pin takes a connection of this type.
    bool QueryAccept(const MediaType& type) const;
    // The nearest type an input pin would take, given what is offered; used to set up a
    // converter in front of it. False when there is none.
    bool ProposeType(const MediaType& offered, MediaType* proposal) const;

    // The video compressor's quality setting, on its output pin; null elsewhere.
    std::shared_ptr<VideoCompression> QueryVideoCompression() const;

    // Streaming, called on the graph's thread by the upstream filter; false ends the run with
    // an error.
    bool Deliver(AVPacket* packet);
    bool Deliver(AVFrame* frame);
    bool DeliverEndOfStream();

private:
    friend class FilterGraph;
    friend class Filter;

    Filter& m_owner;
    PinDirection m_direction;
    QString m_strName;
    Pin* m_pPeer = nullptr;
    MediaType m_mediaType;
};

} // namespace platform::media
