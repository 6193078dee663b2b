// Compiled once per instruction set (Highway's foreach_target), like the nearest-entry search:
// the columns of a picture convert several at a time, to exactly the integers the portable code
// gives. The file includes itself from its own folder.
#define HWY_COMPILE_ALL_ATTAINABLE
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "ColourBlocks.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "platform/media/cinepak/ColourBlocks.h"

#include <algorithm>

HWY_BEFORE_NAMESPACE();
namespace platform::media::cinepak {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// The vectors of the first column pairs (2x2 pixels each) of two picture rows, as many as whole
// rounds of the widest vectors cover; answers how many. Each 16-bit lane holds one column pair:
// its left pixel in the low byte, its right one in the high byte.
size_t BandToVectorsKernel(const uint8_t* top, const uint8_t* bottom, size_t pairs, Vec6* row) {
#if HWY_TARGET == HWY_SCALAR
    (void)top, (void)bottom, (void)pairs, (void)row;
    return 0; // one byte a vector: no pairs to a lane
#else
    const hn::ScalableTag<uint8_t> d8;
    const hn::Repartition<uint16_t, decltype(d8)> du;
    const hn::Repartition<int16_t, decltype(d8)> di;
    const size_t step = hn::Lanes(du);
    HWY_ALIGN int16_t out[6][HWY_MAX_BYTES / 2];
    const auto lowByte = hn::Set(du, 0xFF);
    // The high half of a product with ceil(2^16 / 7) is the quotient by 7 for numerators up to
    // 13106; these are at most 1788.
    const auto seventh = hn::Set(du, 9363);
    const auto left = [&](hn::Vec<decltype(d8)> v) { return hn::And(hn::BitCast(du, v), lowByte); };
    const auto right = [&](hn::Vec<decltype(d8)> v) {
        return hn::ShiftRight<8>(hn::BitCast(du, v));
    };
    // One channel's sum over each column pair of both rows (at most 1020).
    const auto sum2x2 = [&](hn::Vec<decltype(d8)> top, hn::Vec<decltype(d8)> bottom) {
        return hn::BitCast(
            di, hn::Add(hn::Add(left(top), right(top)), hn::Add(left(bottom), right(bottom))));
    };
    const auto luma = [&](auto r, auto g, auto b) {
        const auto n =
            hn::Add(hn::Add(hn::ShiftLeft<1>(r), hn::ShiftLeft<2>(g)), hn::Add(b, hn::Set(du, 3)));
        return hn::BitCast(di, hn::MulHigh(n, seventh));
    };
    // Rounded half away from zero and clamped to a byte: (|n| + 7k / 2) / 7k, taken as
    // ((|n| + 7k / 2) / k) / 7 with k a power of two (4 for U, 8 for V).
    const auto chroma = [&](auto n, auto half, auto toSevenths) {
        const auto magnitude = hn::BitCast(du, hn::Abs(n));
        const auto q = hn::BitCast(
            di, hn::MulHigh(toSevenths(hn::Add(magnitude, hn::Set(du, half))), seventh));
        return hn::IfThenElse(hn::Lt(n, hn::Zero(di)), hn::Neg(hn::Min(q, hn::Set(di, 128))),
                              hn::Min(q, hn::Set(di, 127)));
    };
    size_t done = 0;
    for (; done + step <= pairs; done += step) {
        hn::Vec<decltype(d8)> rt, gt, bt, rb, gb, bb;
        hn::LoadInterleaved3(d8, top + done * 6, rt, gt, bt);
        hn::LoadInterleaved3(d8, bottom + done * 6, rb, gb, bb);
        hn::Store(luma(left(rt), left(gt), left(bt)), di, out[0]);
        hn::Store(luma(right(rt), right(gt), right(bt)), di, out[1]);
        hn::Store(luma(left(rb), left(gb), left(bb)), di, out[2]);
        hn::Store(luma(right(rb), right(gb), right(bb)), di, out[3]);
        const auto r = sum2x2(rt, rb);
        const auto g = sum2x2(gt, gb);
        const auto b = sum2x2(bt, bb);
        const auto u = hn::Sub(hn::Sub(hn::Add(hn::Add(b, b), b), r), hn::Add(g, g));
        const auto v = hn::Sub(hn::Sub(hn::Add(hn::ShiftLeft<2>(r), r), hn::ShiftLeft<2>(g)), b);
        hn::Store(chroma(u, 14, [](auto x) { return hn::ShiftRight<2>(x); }), di, out[4]);
        hn::Store(chroma(v, 28, [](auto x) { return hn::ShiftRight<3>(x); }), di, out[5]);
        for (size_t i = 0; i < step; ++i) {
            const size_t column = done + i;
            Vec6& vector = row[(column / 2) * 4 + (column & 1)];
            for (int c = 0; c < 6; ++c)
                vector.c[c] = out[c][i];
        }
    }
    return done;
#endif
}

} // namespace HWY_NAMESPACE
} // namespace platform::media::cinepak
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace platform::media::cinepak {

HWY_EXPORT(BandToVectorsKernel);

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
        int column = static_cast<int>(HWY_DYNAMIC_DISPATCH(BandToVectorsKernel)(
            top, bottom, static_cast<size_t>(inside), row));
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
#endif // HWY_ONCE
