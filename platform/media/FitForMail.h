// What a compressor for mail makes of any video: frames fitted into a box, never enlarged, at
// most so many a second, upright, 8-bit 4:2:0, and a bit rate for the box that shrinks with the
// frame's area. Given by the catalogue as options of ours beside the encoder's own; read by the
// compressor that applies it and by whatever tells ahead how large its copy will be.
#pragma once

#include "platform/media/Compressor.h"
#include "platform/media/MediaTypes.h"

#include <cstdint>

namespace platform::media {

struct FitForMail {
    int boxWidth = 0; // 0: frames keep their size, turn and rate
    int boxHeight = 0;
    Rational maxRate;
    int64_t bitRateAtBox = 0;
    int64_t minBitRate = 0;

    bool Active() const { return boxWidth > 0 && boxHeight > 0; }

    // Takes our options out of the list; what is left goes to the encoder.
    static FitForMail Take(EncoderOptions& options);

    // The size of the frames as displayed, fitted into the box (turned to stand upright for a
    // picture taller than wide): even sides, never larger than the source, shape kept.
    void Size(const VideoFormat& in, int* width, int* height) const;
    // The source's rate, or the most the fit keeps when the source's is higher or not known.
    Rational Rate(Rational in) const;
    // Whether frames of this format go to the encoder as they are.
    bool Fits(const VideoFormat& v) const;
    // The bit rate for frames of this size.
    int64_t BitRate(int width, int height) const;
};

} // namespace platform::media
