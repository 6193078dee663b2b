// AVI Mux: interleaves the packets of its inputs into an AVI file for the File Writer behind
// its output. A fresh free input appears each time one is connected. It answers how far the
// output has been written and how long it will be.
// Inside the engine: callers make one with the factory in AviFilters.h.
#pragma once

#include "platform/media/FileMux.h"

namespace platform::media {

class AviMux : public FileMux {
public:
    AviMux();

protected:
    bool CanHold(const MediaType& type) const override;
};

} // namespace platform::media
