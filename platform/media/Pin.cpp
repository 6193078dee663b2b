/*
 * Passes each question about types or settings to the pin's own filter, and each packet, frame or
 * end of stream straight to the filter owning the connected pin, within the caller's call.
 */
#include "platform/media/Pin.h"

#include "platform/media/Filter.h"

namespace platform::media {

Pin::Pin(Filter& owner, PinDirection direction, QString name)
    : m_owner(owner), m_direction(direction), m_strName(std::move(name)) {}

// Null while no shared_ptr owns the filter, as during its constructor; lock() then yields an empty
// pointer instead of throwing.
std::shared_ptr<Filter> Pin::QueryFilter() const {
    return m_owner.weak_from_this().lock();
}

std::shared_ptr<Pin> Pin::ConnectedTo() const {
    if (!m_pPeer)
        return nullptr;
    return m_pPeer->m_owner.Share(*m_pPeer);
}

std::vector<MediaType> Pin::EnumMediaTypes() const {
    if (m_direction != PinDirection::Output)
        return {};
    return m_owner.MediaTypesOf(*this);
}

bool Pin::QueryAccept(const MediaType& type) const {
    return m_direction == PinDirection::Input && m_owner.Accepts(*this, type);
}

bool Pin::ProposeType(const MediaType& offered, MediaType* proposal) const {
    return proposal && m_direction == PinDirection::Input &&
           m_owner.Propose(*this, offered, proposal);
}

std::shared_ptr<VideoCompression> Pin::QueryVideoCompression() const {
    return m_owner.VideoCompressionOf(*this);
}

// An unconnected pin returns false, which ends the run, so a filter must check IsConnected()
// before delivering to an optional output.
bool Pin::Deliver(AVPacket* packet) {
    return m_pPeer && m_pPeer->m_owner.Receive(*m_pPeer, packet);
}

bool Pin::Deliver(AVFrame* frame) {
    return m_pPeer && m_pPeer->m_owner.Receive(*m_pPeer, frame);
}

bool Pin::DeliverEndOfStream() {
    return m_pPeer && m_pPeer->m_owner.EndOfStream(*m_pPeer);
}

} // namespace platform::media
