// Our Cinepak bitstream against FFmpeg's decoder: every packet decodes without a complaint,
// and what the decoder shows is, byte for byte, what the encoder believes it shows.
#include "platform/media/cinepak/FrameEncoder.h"
#include "tests/cinepak/DecoderOracle.h"
#include "tests/cinepak/SyntheticClips.h"

#include <gtest/gtest.h>

namespace {

using namespace cinepak_clips;
using platform::media::cinepak::FrameEncoder;
using platform::media::cinepak::kKeyframeInterval;

struct Encoded {
    std::vector<std::vector<uint8_t>> packets;
    std::vector<std::vector<uint8_t>> sources;
    std::vector<std::vector<uint8_t>> recon;
};

Encoded EncodeClip(const ClipShape& shape, int lambda) {
    Encoded out;
    FrameEncoder encoder(shape.width, shape.height, lambda);
    for (int i = 0; i < shape.frames; ++i) {
        out.sources.push_back(MakeFrame(shape, i));
        std::vector<uint8_t> packet;
        EXPECT_TRUE(encoder.Encode(out.sources.back().data(), shape.width * 3,
                                   i % kKeyframeInterval == 0, packet));
        out.packets.push_back(std::move(packet));
        std::vector<uint8_t> picture(static_cast<size_t>(shape.width) * shape.height * 3);
        encoder.Reconstruction(picture.data(), shape.width * 3);
        out.recon.push_back(std::move(picture));
    }
    return out;
}

size_t TotalBytes(const Encoded& e) {
    size_t n = 0;
    for (const auto& p : e.packets)
        n += p.size();
    return n;
}

class FrameEncoderClips : public testing::TestWithParam<ClipShape> {};

TEST_P(FrameEncoderClips, DecoderShowsExactlyTheEncodersPicture) {
    const ClipShape shape = GetParam();
    const Encoded encoded = EncodeClip(shape, 256);
    DecoderOracle decoder(shape.width, shape.height);
    ASSERT_TRUE(decoder.IsOpen());
    for (int i = 0; i < shape.frames; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const auto& packet = encoded.packets[i];
        ASSERT_GE(packet.size(), 10u);
        // The header's length is the whole packet's.
        EXPECT_EQ((size_t(packet[1]) << 16 | size_t(packet[2]) << 8 | packet[3]), packet.size());
        const bool key = i % kKeyframeInterval == 0;
        EXPECT_EQ(packet[0], key ? 0 : 1);
        std::vector<uint8_t> picture;
        ASSERT_TRUE(decoder.Decode(packet, &picture));
        EXPECT_EQ(decoder.LastWasKey(), key);
        ASSERT_EQ(picture.size(), encoded.recon[i].size());
        EXPECT_TRUE(picture == encoded.recon[i]);
        // Not just any picture: close to the source.
        EXPECT_GT(PsnrRgb(picture, encoded.sources[i]), 20.0);
    }
    EXPECT_TRUE(decoder.Complaints().empty()) << decoder.Complaints().front();
}

INSTANTIATE_TEST_SUITE_P(
    Clips, FrameEncoderClips,
    testing::Values(ClipShape{"synthetic", Content::Synthetic}, ClipShape{"noisy", Content::Noisy},
                    ClipShape{"pan", Content::Pan}, ClipShape{"grey", Content::Grey},
                    ClipShape{"scene_cut", Content::SceneCut, 160, 120, 16},
                    ClipShape{"still", Content::Still},
                    ClipShape{"odd_321x241", Content::Pan, 321, 241, 3},
                    ClipShape{"one_pixel", Content::Synthetic, 1, 1, 3},
                    ClipShape{"wide_4097x2", Content::Noisy, 4097, 2, 3},
                    ClipShape{"narrow_6x10", Content::Pan, 6, 10, 13},
                    ClipShape{"one_frame", Content::Noisy, 160, 120, 1}),
    [](const testing::TestParamInfo<ClipShape>& info) { return info.param.name; });

TEST(FrameEncoder, StillPictureCostsAlmostNothingAfterTheKeyframe) {
    const Encoded encoded = EncodeClip(ClipShape{"still", Content::Still, 160, 120, 6}, 256);
    for (int i = 1; i < 6; ++i)
        EXPECT_LT(encoded.packets[i].size(), encoded.packets[0].size() / 20) << i;
}

TEST(FrameEncoder, GreyPicturesUseGreyCodebooks) {
    const Encoded encoded = EncodeClip(ClipShape{"grey", Content::Grey, 160, 120, 1}, 256);
    const auto& p = encoded.packets[0];
    // First strip's first chunk: a V4 codebook, grey form.
    ASSERT_GT(p.size(), 26u);
    EXPECT_EQ(p[10], 0x10);
    EXPECT_EQ(p[22], 0x24);
}

// Fidelity is the luma PSNR: the encoder's error counts four luma samples to one chroma pair in
// each 2x2 vector, so where the codebooks are full (low weights, where nearly every block is V4)
// it buys luma with chroma, and a PSNR over the RGB channels can then fall as the bytes grow.
TEST(FrameEncoder, LargerLambdaGivesFewerBytesAndLessFidelity) {
    const ClipShape shape{"pan", Content::Pan, 160, 120, 12};
    size_t previousBytes = SIZE_MAX;
    double previousPsnr = 1e9;
    for (int lambda : {64, 256, 1024, 4096}) {
        const Encoded e = EncodeClip(shape, lambda);
        const size_t bytes = TotalBytes(e);
        double psnr = 0;
        for (int i = 0; i < shape.frames; ++i)
            psnr += PsnrLuma(e.recon[i], e.sources[i]) / shape.frames;
        EXPECT_LT(bytes, previousBytes) << lambda;
        EXPECT_LT(psnr, previousPsnr) << lambda;
        previousBytes = bytes;
        previousPsnr = psnr;
    }
}

} // namespace
