// Pictures in and out of the codec's colour space: Y = (2R + 4G + B) / 7 per pixel, and per
// 2x2 block U = (B - Y) / 2, V = (R - Y) / 2 of the block's mean colour, which the decoder
// turns back into R = Y + 2V, G = Y - U/2 - V, B = Y + 2U.
#pragma once

#include "platform/media/cinepak/VectorTypes.h"

#include <cstddef>
#include <cstdint>

namespace platform::media::cinepak {

// The coded picture: the true size rounded up to whole 4x4 blocks.
struct CodedSize {
    int width = 0;  // true width
    int height = 0; // true height
    int paddedWidth = 0;
    int paddedHeight = 0;
    int BlocksAcross() const { return paddedWidth / 4; }
    int BlocksDown() const { return paddedHeight / 4; }
    int BlockCount() const { return BlocksAcross() * BlocksDown(); }
    static CodedSize Of(int width, int height);
};

// The 2x2 vectors of an RGB24 picture, four per 4x4 block (top-left, top-right, bottom-left,
// bottom-right), blocks in raster order. Pixels past the true size repeat the last column
// and row.
void RgbToVectors(const uint8_t* rgb, ptrdiff_t stride, const CodedSize& size, Vec6* vectors);

// The RGB24 picture (true size) that the decoder shows for these vectors.
void VectorsToRgb(const Vec6* vectors, const CodedSize& size, uint8_t* rgb, ptrdiff_t stride);

} // namespace platform::media::cinepak
