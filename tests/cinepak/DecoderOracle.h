// FFmpeg's Cinepak decoder as the judge of our bitstream: it decodes packets one by one into
// RGB24 and records every warning or error FFmpeg logs meanwhile.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace cinepak_clips {

class DecoderOracle {
public:
    DecoderOracle(int width, int height);
    ~DecoderOracle();
    DecoderOracle(const DecoderOracle&) = delete;
    DecoderOracle& operator=(const DecoderOracle&) = delete;

    bool IsOpen() const;
    // Decodes one packet into picture (true size, packed rows); false when FFmpeg refused it.
    bool Decode(const std::vector<uint8_t>& packet, std::vector<uint8_t>* picture);
    // Whether FFmpeg marked the last decoded picture as a keyframe.
    bool LastWasKey() const { return m_bLastKey; }
    // Warnings and errors logged since construction.
    const std::vector<std::string>& Complaints() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    bool m_bLastKey = false;
};

// Peak signal-to-noise ratio of two RGB24 pictures over all channels, and over the luma
// (BT.601) of each.
double PsnrRgb(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);
double PsnrLuma(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

} // namespace cinepak_clips
