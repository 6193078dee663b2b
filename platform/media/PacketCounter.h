// Packet Counter: a renderer that keeps nothing of what it receives but its count and its bytes,
// for a run that is made only to learn how large its output is.
#pragma once

#include "platform/media/Filter.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace platform::media {

class PacketCounter : public Filter {
public:
    PacketCounter();

    // What the runs so far have delivered.
    int64_t Packets() const { return m_llPackets.load(); }
    int64_t Bytes() const { return m_llBytes.load(); }

protected:
    bool Accepts(const Pin& pin, const MediaType& type) const override;
    bool Receive(Pin& pin, AVPacket* packet) override;
    bool EndOfStream(Pin& pin) override;
    bool IsRenderer() const override { return true; }

private:
    std::atomic<int64_t> m_llPackets{0};
    std::atomic<int64_t> m_llBytes{0};
};

} // namespace platform::media
