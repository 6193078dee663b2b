// High dynamic range video (PQ, as HDR10 phones film, and HLG) shown on an ordinary screen:
// light levels mapped into the range of standard video, wide-gamut colours into HD video's,
// the way an SDR player of HDR does it. Without this an HDR copy looks grey and flat.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace platform::media {

enum class HdrTransfer { Pq, Hlg };

class ToneMapper {
public:
    explicit ToneMapper(HdrTransfer transfer);

    // Planes of 16-bit R'G'B' coded with the HDR transfer in BT.2020 primaries in, planes of
    // 8-bit R'G'B' of HD video (BT.709 primaries and gamma) out; width x height pixels each,
    // in bands of rows on up to four threads.
    void Map(const uint16_t* const in[3], const int inStride[3], uint8_t* const out[3],
             const int outStride[3], int width, int height) const;

private:
    void MapRows(const uint16_t* const in[3], const int inStride[3], uint8_t* const out[3],
                 const int outStride[3], int width, int firstRow, int endRow) const;

    static constexpr int kOutSteps = 4096;     // of linear light in [0, 1]
    static constexpr float kGainSteps = 1024;  // per reference white, of the brightest colour
    static constexpr int kGainEntries = 65536; // up to 64 reference whites
    std::vector<float> m_linear;               // by 16-bit code: light, 1 = reference white
    std::vector<float> m_gain;                 // by brightest colour: what the curve scales by
    std::array<uint8_t, kOutSteps + 1> m_gamma{};
};

} // namespace platform::media
