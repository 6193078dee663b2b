/*
 * Takes compressed packets on a single input pin, adds each to two running totals, and reports
 * itself rendered when the stream ends.
 */
#include "platform/media/PacketCounter.h"

#include "platform/media/Ffmpeg.h"

namespace platform::media {

PacketCounter::PacketCounter() : Filter(QStringLiteral("Packet Counter")) {
    AddPin(PinDirection::Input, QStringLiteral("In"));
}

bool PacketCounter::Accepts(const Pin& pin, const MediaType& type) const {
    return pin.QueryDirection() == PinDirection::Input && type.subtype == Subtype::Compressed;
}

bool PacketCounter::Receive(Pin&, AVPacket* packet) {
    if (!packet)
        return false;
    // The totals are separate atomics, so a reader on another thread may briefly see a packet
    // counted without its bytes.
    m_llPackets.fetch_add(1);
    m_llBytes.fetch_add(packet->size);
    return true;
}

bool PacketCounter::EndOfStream(Pin&) {
    ReportRendered();
    return true;
}

} // namespace platform::media
