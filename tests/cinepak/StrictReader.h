// A strict reader of Cinepak copies, as the decoders that read the format's sizes as 16-bit
// fields (the Video-for-Windows codecs and their clones) see them. It walks an AVI file's chunks,
// every RIFF of it, reads the main header, the video stream's header and its BITMAPINFOHEADER,
// then every video frame: the frame header, each strip header and each chunk inside the strips,
// down to the flag bits and indices of the vector chunks. Anything such a decoder would misread
// is a fault: a strip or chunk whose size does not fit 16 bits, strips that do not tile the frame,
// a frame header that disagrees with the stream's headers, sizes that are not whole 4x4 blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cinepak_clips {

// More strips than this are refused by common decoders (some refuse 32 already).
inline constexpr int kMaxStrips = 31;
// The largest strip or chunk a 16-bit size field holds, its header included.
inline constexpr size_t kMaxSixteenBitSize = 0xFFFF;

struct FrameWalk {
    size_t bytes = 0;
    bool bKey = false;
    int strips = 0;
    size_t largestStrip = 0; // bytes, header included
    size_t largestChunk = 0;
    int oversizedStrips = 0; // strips past 16 bits
    int oversizedChunks = 0; // chunks past 16 bits
};

// Walks one Cinepak frame of a picture of width x height (the stream headers' size). Faults are
// added to faults, each naming the frame by index.
FrameWalk WalkCinepakFrame(const uint8_t* data, size_t size, int width, int height, int index,
                           std::vector<std::string>* faults);

// A decoder as the Video-for-Windows codecs and their clones are written: every id and size
// read as a 16-bit word, each strip as high as its header's third field says below the one
// before, and 4x4 blocks drawn into an RGB24 picture of the stream headers' size, row after row
// in one buffer (a block past the right edge runs into the next row, as it does in the host's
// picture). Each strip keeps its codebooks from frame to frame. Colours are turned to RGB the way
// FFmpeg's decoder turns them, so that a frame read right is FFmpeg's picture, byte for byte.
class SixteenBitDecoder {
public:
    SixteenBitDecoder(int width, int height);
    // Decodes one frame into Picture(); false where the frame was not read to its end.
    bool Decode(const uint8_t* data, size_t size);
    const std::vector<uint8_t>& Picture() const { return m_rgb; }

private:
    struct Entry {
        uint8_t rgb[4][3]; // the 2x2 pixels: top left, top right, bottom left, bottom right
    };
    struct Books {
        Entry v1[256] = {};
        Entry v4[256] = {};
    };
    void Codebook(uint16_t id, const uint8_t* at, const uint8_t* end, Books& books);
    void Vectors(uint16_t id, const uint8_t* at, const uint8_t* end, const Books& books, int top,
                 int bottom);
    void Block(int x, int y, const Entry* quarter[4], bool v1);

    int m_width;
    int m_height;
    std::vector<uint8_t> m_rgb;
    std::vector<Books> m_strips;
};

struct CinepakAvi {
    bool bRead = false; // the file could be read and held a Cinepak video stream
    std::vector<std::string> faults;
    uint32_t maxBytesPerSec = 0; // the main header's
    int mainWidth = 0, mainHeight = 0;
    int bitmapWidth = 0, bitmapHeight = 0;
    int frameRectWidth = 0, frameRectHeight = 0; // the stream header's rcFrame
    uint32_t scale = 0, rate = 0;                // the video stream's
    std::vector<FrameWalk> frames;
    // With bDecode: each frame as the SixteenBitDecoder shows it, at the BITMAPINFOHEADER's size.
    std::vector<std::vector<uint8_t>> pictures;
    uint32_t audioBytesPerSec = 0; // the sound stream's WAVEFORMATEX, 0 without one

    bool Sound() const { return bRead && faults.empty(); }
    size_t LargestFrame() const;
    size_t LargestStripOrChunk() const;
    int OversizedStrips() const;
    int OversizedChunks() const;
    int Strips() const;
};

CinepakAvi ReadCinepakAvi(const std::string& path, bool bDecode = false);

// The faults, one a line, for a test's message.
std::string Describe(const std::vector<std::string>& faults);

} // namespace cinepak_clips
