// The converter the graph places between a decoder and a pin that takes frames of another
// format: scaling and pixel format for video; sample rate, channels and sample format for audio.
#pragma once

#include "platform/media/Filter.h"

#include <memory>

namespace platform::media {

// A converter whose output is of this (uncompressed) type.
std::shared_ptr<Filter> MakeConverter(const MediaType& output);

} // namespace platform::media
