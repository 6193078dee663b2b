// The decoder the graph places behind a pin that offers compressed packets when the pin it is
// connected to takes frames.
#pragma once

#include "platform/media/Filter.h"

#include <memory>

namespace platform::media {

// A decoder for packets of this type, or null when FFmpeg has none.
std::shared_ptr<Filter> MakeDecoder(const MediaType& compressed);

} // namespace platform::media
