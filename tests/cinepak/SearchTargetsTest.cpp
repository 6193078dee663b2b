// Every instruction set the encoder's kernels are built for (the nearest-entry search, the colour
// conversion) gives the same results as the portable fallback.
#define HWY_COMPILE_ALL_ATTAINABLE
#include <hwy/targets.h>

#include "platform/media/cinepak/ColourBlocks.h"
#include "platform/media/cinepak/FrameEncoder.h"
#include "platform/media/cinepak/NearestSearch.h"
#include "tests/cinepak/SyntheticClips.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace cinepak_clips;
using platform::media::cinepak::CodedSize;
using platform::media::cinepak::FrameEncoder;
using platform::media::cinepak::RgbToVectors;
using platform::media::cinepak::SearchTargetName;
using platform::media::cinepak::Vec6;

// Only frame 0 is coded as a keyframe, so later packets depend on the state the encoder carries
// between frames. A kernel that picks one different entry early can therefore still show in the
// bytes that follow. The packets are joined so that one comparison covers the whole clip.
std::vector<uint8_t> EncodeAll(const ClipShape& shape) {
    std::vector<uint8_t> stream;
    FrameEncoder encoder(shape.width, shape.height, 200);
    for (int i = 0; i < shape.frames; ++i) {
        const auto frame = MakeFrame(shape, i);
        std::vector<uint8_t> packet;
        encoder.Encode(frame.data(), shape.width * 3, i == 0, packet);
        stream.insert(stream.end(), packet.begin(), packet.end());
    }
    return stream;
}

TEST(SearchTargets, EveryTargetGivesTheFallbacksBytes) {
    const std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
    ASSERT_NE(std::find(targets.begin(), targets.end(), int64_t(HWY_BASELINE_SCALAR)),
              targets.end())
        << "the portable fallback must be built";
    EXPECT_GE(targets.size(), 2u) << "no SIMD target to compare";
    const ClipShape clips[] = {{"noisy", Content::Noisy, 96, 64, 4},
                               {"pan", Content::Pan, 100, 76, 4}};
    // Restricting Highway to one target steers its dynamic dispatch. The name check after it
    // proves that the encoder's own dispatch followed; without it the fallback could be compared
    // with itself.
    hwy::SetSupportedTargetsForTest(HWY_BASELINE_SCALAR);
    ASSERT_STREQ(SearchTargetName(), hwy::TargetName(HWY_BASELINE_SCALAR));
    std::vector<std::vector<uint8_t>> reference;
    for (const ClipShape& clip : clips)
        reference.push_back(EncodeAll(clip));
    // The list includes the fallback, so this loop also shows that coding a clip twice gives the
    // same bytes.
    for (int64_t target : targets) {
        hwy::SetSupportedTargetsForTest(target);
        ASSERT_STREQ(SearchTargetName(), hwy::TargetName(target));
        for (size_t c = 0; c < std::size(clips); ++c)
            EXPECT_TRUE(EncodeAll(clips[c]) == reference[c])
                << clips[c].name << " on " << hwy::TargetName(target);
    }
    // Zero lifts the restriction, giving tests that run later in this process the normal choice of
    // target.
    hwy::SetSupportedTargetsForTest(0);
}

// Pictures of odd sizes and strides, of random bytes, of the extremes alone and of dark and
// bright runs: every lane's rounding and clamping, and the columns the wide vectors leave over.
TEST(SearchTargets, EveryTargetConvertsColoursAsTheFallbackDoes) {
    // The fixed seed gives the same pictures on each run, so a failure can be repeated.
    std::mt19937 random(7);
    struct Picture {
        int width, height;
        ptrdiff_t stride;
        std::vector<uint8_t> rgb;
    };
    std::vector<Picture> pictures;
    for (int i = 0; i < 120; ++i) {
        Picture p{1 + int(random() % 150), 1 + int(random() % 12), 0, {}};
        // Up to four spare bytes end each row, so rows start at uneven addresses and a conversion
        // that took the stride for width * 3 would drift.
        p.stride = p.width * 3 + int(random() % 5);
        p.rgb.resize(size_t(p.stride) * p.height);
        for (uint8_t& byte : p.rgb) {
            const uint32_t r = random();
            // By turns a picture holds random bytes, only 0 and 255, or multiples of 36 from 0 to
            // 252.
            byte = i % 3 == 0 ? uint8_t(r) : i % 3 == 1 ? (r & 1 ? 255 : 0) : uint8_t(r % 8 * 36);
        }
        pictures.push_back(std::move(p));
    }
    const auto convert = [&](const Picture& p) {
        const CodedSize size = CodedSize::Of(p.width, p.height);
        // Each 4x4 block yields four vectors. Their six components are flattened into plain
        // integers so that two results compare with ==.
        std::vector<Vec6> vectors(size_t(size.BlockCount()) * 4);
        RgbToVectors(p.rgb.data(), p.stride, size, vectors.data());
        std::vector<int16_t> flat;
        for (const Vec6& v : vectors)
            flat.insert(flat.end(), v.c, v.c + 6);
        return flat;
    };
    hwy::SetSupportedTargetsForTest(HWY_BASELINE_SCALAR);
    std::vector<std::vector<int16_t>> reference;
    for (const Picture& p : pictures)
        reference.push_back(convert(p));
    for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
        hwy::SetSupportedTargetsForTest(target);
        for (size_t i = 0; i < pictures.size(); ++i)
            ASSERT_TRUE(convert(pictures[i]) == reference[i])
                << pictures[i].width << "x" << pictures[i].height << " on "
                << hwy::TargetName(target);
    }
    hwy::SetSupportedTargetsForTest(0);
}

} // namespace
