// One Cinepak encoder state: a run of frames that starts with a keyframe. Three full-width
// strips, each with its own V4 codebook (2x2 vectors) and V1 codebook (one 4x4 block's four
// 2x2 means and its mean chroma). Every block is skipped (inter frames), coded with one V1
// entry or with four V4 entries, whichever gives the least 128 * squared error + lambda * bits.
#pragma once

#include "platform/media/cinepak/Codebook.h"
#include "platform/media/cinepak/ColourBlocks.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::media::cinepak {

class PacketWriter;

// Rate-distortion weight of one bit against 128 units of squared error. The default is where
// the benchmark clips' size-against-quality curves flatten: a larger weight starts to cost
// picture, a smaller one only adds bytes.
inline constexpr int kDefaultLambda = 512;
// Frames from one keyframe to the next.
inline constexpr int kKeyframeInterval = 12;

// Whether a picture of this size can be coded (the bitstream's 16-bit sizes and 24-bit
// packet length bound it).
bool CanEncodeSize(int width, int height);

class FrameEncoder {
public:
    FrameEncoder(int width, int height, int lambda = kDefaultLambda);

    const CodedSize& Size() const { return m_size; }

    // Forgets every frame and codebook: the next frame starts a new run, as in a new encoder.
    void Restart();

    // Encodes one RGB24 frame of the true size into packet (replacing its contents). The first
    // frame is always a keyframe. False, with the state undefined, when cancel became set.
    bool Encode(const uint8_t* rgb, ptrdiff_t stride, bool keyframe, std::vector<uint8_t>& packet,
                const std::atomic<bool>* cancel = nullptr);

    // The RGB24 picture (true size) a decoder shows after the last packet.
    void Reconstruction(uint8_t* rgb, ptrdiff_t stride) const;

private:
    struct Strip {
        int firstBlock = 0;
        int blockCount = 0;
        int height = 0;
        Codebook v4;
        Codebook v1;
    };
    enum class Mode : uint8_t { Skip, V1, V4 };

    void EncodeStrip(Strip& strip, bool keyframe, std::vector<uint8_t>& packet);
    void TrainV1(Strip& strip, bool keyframe, bool* changed);
    void TrainV4(Strip& strip, bool keyframe, bool* changed);
    void WriteCodebook(PacketWriter& writer, const Codebook& book, bool keyframe, const bool* send,
                       uint8_t fullId);

    CodedSize m_size;
    int64_t m_lambda;
    bool m_bStarted = false;
    std::vector<Strip> m_strips;
    std::vector<Vec6> m_input; // four 2x2 vectors per block
    std::vector<Vec6> m_means; // the V1 vector of each block
    std::vector<Vec6> m_recon; // what the decoder holds, as 2x2 vectors

    // Per-strip working state, reused.
    std::vector<Mode> m_mode;
    std::vector<int32_t> m_skipError;
    std::vector<int32_t> m_v1Error;
    std::vector<int32_t> m_v4Error;
    std::vector<uint8_t> m_v1Index;
    std::vector<uint8_t> m_v4Index;
    std::vector<uint32_t> m_coded;  // blocks that are not skipped early
    std::vector<uint32_t> m_needV4; // blocks where V4 may win
    std::vector<Vec6> m_queries;
    std::vector<Vec6> m_samples;
    std::vector<uint8_t> m_foundIndex;
    std::vector<int32_t> m_foundDistance;
    TrainingScratch m_scratch;
};

} // namespace platform::media::cinepak
