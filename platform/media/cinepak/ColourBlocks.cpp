#include "platform/media/cinepak/ColourBlocks.h"

#include <algorithm>

namespace platform::media::cinepak {

namespace {

// Rounded division for any sign of the numerator (positive divisor).
int32_t DivRound(int32_t num, int32_t den) {
    return num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den);
}

uint8_t Clip(int value) {
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

} // namespace

CodedSize CodedSize::Of(int width, int height) {
    return CodedSize{width, height, (width + 3) & ~3, (height + 3) & ~3};
}

void RgbToVectors(const uint8_t* rgb, ptrdiff_t stride, const CodedSize& size, Vec6* vectors) {
    const int across = size.BlocksAcross();
    const int lastX = size.width - 1;
    const int lastY = size.height - 1;
    for (int by = 0; by < size.paddedHeight; by += 2) {
        const uint8_t* rows[2] = {rgb + std::min(by, lastY) * stride,
                                  rgb + std::min(by + 1, lastY) * stride};
        for (int bx = 0; bx < size.paddedWidth; bx += 2) {
            const int xs[2] = {std::min(bx, lastX) * 3, std::min(bx + 1, lastX) * 3};
            Vec6& v =
                vectors[((by / 4) * across + bx / 4) * 4 + ((by / 2) & 1) * 2 + ((bx / 2) & 1)];
            int32_t r = 0, g = 0, b = 0;
            for (int i = 0; i < 4; ++i) {
                const uint8_t* p = rows[i >> 1] + xs[i & 1];
                r += p[0];
                g += p[1];
                b += p[2];
                v.c[i] = static_cast<int16_t>(DivRound(2 * p[0] + 4 * p[1] + p[2], 7));
            }
            // Sums of four pixels: U = (3B - R - 2G) / 28, V = (5R - 4G - B) / 56.
            v.c[4] = static_cast<int16_t>(std::clamp(DivRound(3 * b - r - 2 * g, 28), -128, 127));
            v.c[5] = static_cast<int16_t>(std::clamp(DivRound(5 * r - 4 * g - b, 56), -128, 127));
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
