// The vectors the Cinepak bitstream is built from: a 2x2 pixel block as four luma samples and
// one chroma pair, in the codec's own colour space.
#pragma once

#include <cstdint>

namespace platform::media::cinepak {

// y0 y1 (top row), y2 y3 (bottom row), u, v. Luma 0..255, chroma -128..127 (the bitstream
// stores chroma bytes xor 0x80).
struct Vec6 {
    int16_t c[6];
    bool operator==(const Vec6&) const = default;
};

inline constexpr int kCodebookSize = 256;

inline int32_t LumaSum(const Vec6& v) {
    return v.c[0] + v.c[1] + v.c[2] + v.c[3];
}

} // namespace platform::media::cinepak
