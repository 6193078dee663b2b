// Our Cinepak compressor as a filter of the graph: RGB24 frames in, Cinepak packets out, the
// frames coded on every core (SegmentPipeline), in whole 4x4 blocks. Its quality setting picks
// the rate-distortion weight.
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

// What a copy holds of a frame of this size: whole 4x4 blocks, so that the stream's headers and
// every Cinepak frame header give the same size and a decoder that writes blocks into a picture
// of that size fills it exactly. A side of four pixels or more is cut to a multiple of four, the
// cut (at most three pixels) shared between its two edges; a shorter side is coded as it is and
// its last pixel repeated up to four.
struct CopyPicture {
    int left = 0, top = 0;             // of the part coded, in the frame
    int width = 0, height = 0;         // the part coded
    int copyWidth = 0, copyHeight = 0; // the copy's size, in every header
};
CopyPicture CopyPictureOf(int width, int height);
} // namespace cinepak

} // namespace platform::media
