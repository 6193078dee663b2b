// AVI Mux: interleaves the packets of its inputs into an AVI file for the File Writer behind
// its output. A fresh free input appears each time one is connected. It answers how far the
// output has been written and how long it will be. The main header's maximum data rate is the
// file's true peak: the most bytes any one second of its streams takes, told once every packet
// is written (libavformat puts there only what the streams declare, which coded video leaves
// out).
// Inside the engine: callers make one with the factory in AviFilters.h.
#pragma once

#include "platform/media/FileMux.h"

#include <cstdint>
#include <vector>

namespace platform::media {

class AviMux : public FileMux {
public:
    AviMux();

protected:
    bool CanHold(const MediaType& type) const override;
    bool Prepare() override;
    void Counted(const AVPacket& packet, const AVStream& stream) override;
    bool Mend(AVIOContext* io) override;

private:
    struct Written {
        int64_t time; // microseconds
        int64_t bytes;
    };
    std::vector<Written> m_written; // every packet of the run
};

} // namespace platform::media
