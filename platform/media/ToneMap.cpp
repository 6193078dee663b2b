#include "platform/media/ToneMap.h"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <thread>

namespace platform::media {

namespace {

// Reference white of HDR video (BT.2408): 203 cd/m2.
constexpr double kReferenceWhite = 203.0;

// Light of a PQ code value (SMPTE ST 2084), in cd/m2.
double PqToNits(double v) {
    constexpr double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128;
    constexpr double c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
    const double p = std::pow(std::clamp(v, 0.0, 1.0), 1 / m2);
    return 10000 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1);
}

// Scene light of an HLG code value (BT.2100), in [0, 1]; shown on a 1000 cd/m2 screen through
// the system gamma of 1.2, per colour as SDR players approximate it.
double HlgToNits(double v) {
    constexpr double a = 0.17883277, b = 0.28466892, c = 0.55991073;
    v = std::clamp(v, 0.0, 1.0);
    const double scene = v <= 0.5 ? v * v / 3 : (std::exp((v - c) / a) + b) / 12;
    return 1000 * std::pow(scene, 1.2);
}

// Light up to the knee is kept as it is; above it a shoulder rolls the highlights off towards
// full white, with no kink where it starts. Reference white lands at about 0.91.
constexpr float kKnee = 0.75f;
constexpr int kMostThreads = 4;

float Shoulder(float x) {
    if (x <= kKnee)
        return x;
    return kKnee + (1 - kKnee) * (1 - std::exp(-(x - kKnee) / (1 - kKnee)));
}

} // namespace

ToneMapper::ToneMapper(HdrTransfer transfer) : m_linear(65536), m_gain(kGainEntries) {
    for (int i = 0; i < kGainEntries; ++i) {
        const float brightest = (float(i) + 0.5f) / kGainSteps;
        m_gain[i] = Shoulder(brightest) / brightest;
    }
    for (int code = 0; code < 65536; ++code) {
        const double v = code / 65535.0;
        const double nits = transfer == HdrTransfer::Pq ? PqToNits(v) : HlgToNits(v);
        m_linear[code] = static_cast<float>(nits / kReferenceWhite);
    }
    for (int i = 0; i <= kOutSteps; ++i) {
        const double light = double(i) / kOutSteps;
        // BT.1886's screen gamma of 2.4, inverted.
        m_gamma[i] = static_cast<uint8_t>(std::lround(255 * std::pow(light, 1 / 2.4)));
    }
}

void ToneMapper::Map(const uint16_t* const in[3], const int inStride[3], uint8_t* const out[3],
                     const int outStride[3], int width, int height) const {
    // Light per pixel is work for several cores at full HD; a band each, on threads that end
    // with the frame.
    const int bands = std::clamp(height / 64, 1, kMostThreads);
    std::vector<std::jthread> threads;
    for (int band = 1; band < bands; ++band) {
        const int first = height * band / bands, end = height * (band + 1) / bands;
        try {
            threads.emplace_back(
                [=, this] { MapRows(in, inStride, out, outStride, width, first, end); });
        } catch (const std::system_error&) {
            // No thread to be had: the band is done here instead.
            MapRows(in, inStride, out, outStride, width, first, end);
        }
    }
    MapRows(in, inStride, out, outStride, width, 0, height / bands);
}

void ToneMapper::MapRows(const uint16_t* const in[3], const int inStride[3], uint8_t* const out[3],
                         const int outStride[3], int width, int firstRow, int endRow) const {
    // BT.2020 to BT.709 primaries in linear light (BT.2087).
    constexpr float m[3][3] = {{1.6605f, -0.5876f, -0.0728f},
                               {-0.1246f, 1.1329f, -0.0083f},
                               {-0.0182f, -0.1006f, 1.1187f}};
    const float* linear = m_linear.data();
    // Planar RGB as the scaler writes it: G, B, R.
    for (int y = firstRow; y < endRow; ++y) {
        const auto* gRow = reinterpret_cast<const uint16_t*>(
            reinterpret_cast<const uint8_t*>(in[0]) + int64_t(y) * inStride[0]);
        const auto* bRow = reinterpret_cast<const uint16_t*>(
            reinterpret_cast<const uint8_t*>(in[1]) + int64_t(y) * inStride[1]);
        const auto* rRow = reinterpret_cast<const uint16_t*>(
            reinterpret_cast<const uint8_t*>(in[2]) + int64_t(y) * inStride[2]);
        uint8_t* gOut = out[0] + int64_t(y) * outStride[0];
        uint8_t* bOut = out[1] + int64_t(y) * outStride[1];
        uint8_t* rOut = out[2] + int64_t(y) * outStride[2];
        for (int x = 0; x < width; ++x) {
            const float r0 = linear[rRow[x]], g0 = linear[gRow[x]], b0 = linear[bRow[x]];
            float rgb[3];
            for (int i = 0; i < 3; ++i)
                rgb[i] = std::max(0.0f, m[i][0] * r0 + m[i][1] * g0 + m[i][2] * b0);
            // The brightest of the three sets the curve, so colours keep their hue.
            const float brightest = std::max({rgb[0], rgb[1], rgb[2]});
            const int step = std::min(kGainEntries - 1, static_cast<int>(brightest * kGainSteps));
            const float scale = m_gain[step];
            uint8_t* dst[3] = {rOut + x, gOut + x, bOut + x};
            for (int i = 0; i < 3; ++i) {
                const float light = std::min(1.0f, rgb[i] * scale);
                *dst[i] = m_gamma[static_cast<int>(light * kOutSteps + 0.5f)];
            }
        }
    }
}

} // namespace platform::media
