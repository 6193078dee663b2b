#include "platform/media/cinepak/ColourBlocks.h"

#include <algorithm>

namespace platform::media::cinepak {

namespace {

uint8_t Clip(int value) {
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

// The codec's colour space from the sums over one 2x2 of pixels: luma per pixel
// (2R + 4G + B) / 7, U = (3B - R - 2G) / 28, V = (5R - 4G - B) / 56, each rounded half away
// from zero. Unsigned division by a constant compiles to a multiply, which this loop lives on.
uint32_t LumaOf(const uint8_t* p) {
    return (2u * p[0] + 4u * p[1] + p[2] + 3u) / 7u;
}

template <uint32_t kDen> int16_t ChromaOf(int32_t num) {
    const uint32_t magnitude = static_cast<uint32_t>(num < 0 ? -num : num);
    const int32_t q = static_cast<int32_t>((magnitude + kDen / 2) / kDen);
    return static_cast<int16_t>(std::clamp(num < 0 ? -q : q, -128, 127));
}

void PixelsToVector(const uint8_t* p00, const uint8_t* p01, const uint8_t* p10, const uint8_t* p11,
                    Vec6& v) {
    const int32_t r = p00[0] + p01[0] + p10[0] + p11[0];
    const int32_t g = p00[1] + p01[1] + p10[1] + p11[1];
    const int32_t b = p00[2] + p01[2] + p10[2] + p11[2];
    v.c[0] = static_cast<int16_t>(LumaOf(p00));
    v.c[1] = static_cast<int16_t>(LumaOf(p01));
    v.c[2] = static_cast<int16_t>(LumaOf(p10));
    v.c[3] = static_cast<int16_t>(LumaOf(p11));
    v.c[4] = ChromaOf<28>(3 * b - r - 2 * g);
    v.c[5] = ChromaOf<56>(5 * r - 4 * g - b);
}

} // namespace

CodedSize CodedSize::Of(int width, int height) {
    return CodedSize{width, height, (width + 3) & ~3, (height + 3) & ~3};
}

// Pixels beyond the picture's edge repeat its last column and row.
void RgbToVectors(const uint8_t* rgb, ptrdiff_t stride, const CodedSize& size, Vec6* vectors) {
    const size_t across = static_cast<size_t>(size.BlocksAcross());
    const int lastX = size.width - 1;
    const int lastY = size.height - 1;
    // Vector pairs (2x2 pixels each) whose pixels all lie within the picture's columns.
    const int inside = size.width / 2;
    for (int by = 0; by < size.paddedHeight; by += 2) {
        const uint8_t* top = rgb + std::min(by, lastY) * stride;
        const uint8_t* bottom = rgb + std::min(by + 1, lastY) * stride;
        Vec6* row = vectors + (static_cast<size_t>(by) / 4) * across * 4 +
                    ((static_cast<size_t>(by) / 2) & 1) * 2;
        int column = 0;
        for (; column < inside; ++column) {
            const size_t x = static_cast<size_t>(column) * 6;
            Vec6& v = row[(static_cast<size_t>(column) / 2) * 4 + (column & 1)];
            PixelsToVector(top + x, top + x + 3, bottom + x, bottom + x + 3, v);
        }
        for (; column < size.paddedWidth / 2; ++column) {
            const int x0 = std::min(2 * column, lastX) * 3;
            const int x1 = std::min(2 * column + 1, lastX) * 3;
            Vec6& v = row[(static_cast<size_t>(column) / 2) * 4 + (column & 1)];
            PixelsToVector(top + x0, top + x1, bottom + x0, bottom + x1, v);
        }
    }
}

void VectorsToRgb(const Vec6* vectors, const CodedSize& size, uint8_t* rgb, ptrdiff_t stride) {
    const int across = size.BlocksAcross();
    for (int y = 0; y < size.height; ++y) {
        uint8_t* out = rgb + y * stride;
        for (int x = 0; x < size.width; ++x, out += 3) {
            const Vec6& v =
                vectors[((y / 4) * across + x / 4) * 4 + ((y / 2) & 1) * 2 + ((x / 2) & 1)];
            const int luma = v.c[(y & 1) * 2 + (x & 1)];
            const int u = v.c[4];
            const int vv = v.c[5];
            out[0] = Clip(luma + 2 * vv);
            out[1] = Clip(luma - u / 2 - vv); // the decoder halves toward zero
            out[2] = Clip(luma + 2 * u);
        }
    }
}

} // namespace platform::media::cinepak
