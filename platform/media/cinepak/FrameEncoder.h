// One Cinepak encoder state: a run of frames that starts with a keyframe, in full-width strips
// (three, more in large pictures) that each keep codebooks of their own. The strips of a frame are
// coded at the same time where other threads are free to take a share.
#pragma once

#include "platform/media/cinepak/ColourBlocks.h"
#include "platform/media/cinepak/SharedParts.h"
#include "platform/media/cinepak/StripEncoder.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::media::cinepak {

// Rate-distortion weight of one bit against 128 units of squared error. The default is where
// the benchmark clips' size-against-quality curves flatten: a larger weight starts to cost
// picture, a smaller one only adds bytes.
inline constexpr int kDefaultLambda = 512;
// Frames from one keyframe to the next.
inline constexpr int kKeyframeInterval = 12;
// Strips of a frame: at least this many (fewer only in pictures less than 12 rows high)...
inline constexpr int kMinStrips = 3;
// ... and at most this many: common decoders take fewer than 32.
inline constexpr int kMaxStrips = 31;

// The strips of a picture of this size: as few as let a strip whose every block takes four V4
// indices, under full codebooks, fit the 16-bit size that most decoders read, within the
// bounds above. Large pictures get more.
int StripCount(int width, int height);

// Whether a picture of this size can be coded: every strip must fit 16 bits when its blocks take
// one V1 index each, the fewest bytes a keyframe gives.
bool CanEncodeSize(int width, int height);

class FrameEncoder {
public:
    FrameEncoder(int width, int height, int lambda = kDefaultLambda);

    const CodedSize& Size() const { return m_size; }

    // Forgets every frame and codebook: the next frame starts a new run, as in a new encoder.
    void Restart();

    // Encodes one RGB24 frame of the true size into packet (replacing its contents). The first
    // frame is always a keyframe. False, with the state undefined, when cancel became set. With
    // helpers, strips that other threads take are coded on them; the bytes are the same.
    bool Encode(const uint8_t* rgb, ptrdiff_t stride, bool keyframe, std::vector<uint8_t>& packet,
                const std::atomic<bool>* cancel = nullptr, SharedParts* helpers = nullptr);

    // The RGB24 picture (true size) a decoder shows after the last packet.
    void Reconstruction(uint8_t* rgb, ptrdiff_t stride) const;

private:
    CodedSize m_size;
    bool m_bStarted = false;
    int m_interFramesCoded = 0; // since the last keyframe
    std::vector<StripEncoder> m_strips;
    std::vector<std::vector<uint8_t>> m_stripPackets;
};

} // namespace platform::media::cinepak
