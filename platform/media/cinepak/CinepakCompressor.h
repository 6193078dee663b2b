// Our Cinepak compressor as a filter of the graph: RGB24 frames in, Cinepak packets out, the
// frames coded on every core (SegmentPipeline). Its quality setting picks the
// rate-distortion weight.
#pragma once

#include "platform/media/Filter.h"

#include <QString>
#include <memory>

namespace platform::media {

std::shared_ptr<Filter> MakeCinepakCompressor(const QString& friendlyName);

namespace cinepak {
// The rate-distortion weight for a quality from 0.0 (smallest) to 1.0 (best); a negative
// quality gives the default.
int LambdaForQuality(double quality);
} // namespace cinepak

} // namespace platform::media
