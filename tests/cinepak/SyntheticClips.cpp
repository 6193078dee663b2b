/*
 * Computes RGB24 test frames purely from pixel position, frame index and clip shape, so the same
 * request gives the same bytes in whatever order frames are made. MakeFrame visits the pixels row
 * by row and has Synthetic or Texture write each one, adding noise, greying or a switch between
 * the two as the content asks. Nothing is carried from frame to frame: movement comes from the
 * index shifting the coordinates or the disc's centre.
 */
#include "tests/cinepak/SyntheticClips.h"

#include <algorithm>
#include <cmath>

namespace cinepak_clips {

namespace {

// Shifts and odd multipliers are each reversible in 32 bits, so different inputs never share a
// result.
uint32_t Hash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// The limit comes before the cast because converting an out-of-range double to a byte is
// undefined; fractions are dropped, so 254.9 gives 254.
uint8_t Clamp(double v) {
    return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
}

// A textured picture, wider than the frame, that a pan moves across.
void Texture(int x, int y, uint8_t* out) {
    const double a = std::sin(x * 0.07) * std::cos(y * 0.05);
    const double b = std::sin((x + 2 * y) * 0.021);
    // One grain of 0 to 23 goes to all three channels, and it hangs on texture coordinates, so it
    // travels with a pan.
    const int grain = static_cast<int>(Hash(static_cast<uint32_t>(x * 7919 + y * 104729)) % 24);
    out[0] = Clamp(120 + 80 * a + grain);
    out[1] = Clamp(110 + 60 * b + grain);
    out[2] = Clamp(100 + 70 * a * b + grain);
}

void Synthetic(int x, int y, int t, int w, int h, uint8_t* out) {
    const int bar = std::max(1, w / 7);
    static const uint8_t bars[7][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                       {255, 0, 255},   {255, 0, 0},   {0, 0, 255}};
    // At width 160 a bar is 22 pixels, so x from 154 gives 7 and is held to the last bar.
    const uint8_t* c = bars[std::min(6, x / bar)];
    const double fade = 0.5 + 0.5 * y / std::max(1, h);
    out[0] = Clamp(c[0] * fade);
    out[1] = Clamp(c[1] * fade);
    out[2] = Clamp(c[2] * fade);
    // A moving disc.
    const int cx = (t * 5) % std::max(1, w);
    const int cy = h / 2;
    const int r = std::max(2, h / 5);
    // In 64 bits: a picture 65532 wide puts a pixel 46341 from the disc's centre.
    const int64_t dx = x - cx, dy = y - cy;
    if (dx * dx + dy * dy < int64_t{r} * r) {
        out[0] = 30;
        out[1] = Clamp(128 + 100 * std::sin(t * 0.3));
        out[2] = 220;
    }
}

} // namespace

std::vector<uint8_t> MakeFrame(const ClipShape& shape, int index) {
    const int w = shape.width;
    const int h = shape.height;
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            switch (shape.content) {
            case Content::Synthetic:
                Synthetic(x, y, index, w, h, p);
                break;
            case Content::Noisy: {
                Synthetic(x, y, index, w, h, p);
                // Numbers the pixel across the clip, so noise changes with the frame; separate
                // hash bits then move each channel by -32 to 31.
                const uint32_t n = Hash(static_cast<uint32_t>((index * h + y) * w + x));
                for (int c = 0; c < 3; ++c)
                    p[c] = Clamp(p[c] + static_cast<int>((n >> (c * 8)) & 63) - 32);
                break;
            }
            case Content::Pan:
                Texture(x + 3 * index, y + index, p);
                break;
            case Content::Grey: {
                uint8_t c[3];
                Synthetic(x, y, index, w, h, c);
                // The weights add up to 8, so white stays 255.
                p[0] = p[1] = p[2] = static_cast<uint8_t>((c[0] * 2 + c[1] * 5 + c[2]) / 8);
                break;
            }
            case Content::SceneCut:
                // With 14 frames, index 7 is the first after the cut.
                if (index < shape.frames / 2)
                    Synthetic(x, y, index, w, h, p);
                else
                    Texture(x + 2 * index, y, p);
                break;
            case Content::Still:
                Texture(x, y, p);
                break;
            }
        }
    }
    return rgb;
}

} // namespace cinepak_clips
