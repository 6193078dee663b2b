// Every instruction set the nearest-entry search is built for gives the same bitstream as the
// portable fallback.
#define HWY_COMPILE_ALL_ATTAINABLE
#include <hwy/targets.h>

#include "cinepak/SyntheticClips.h"
#include "platform/media/cinepak/FrameEncoder.h"
#include "platform/media/cinepak/NearestSearch.h"

#include <gtest/gtest.h>

namespace {

using namespace cinepak_clips;
using platform::media::cinepak::FrameEncoder;
using platform::media::cinepak::SearchTargetName;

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
    hwy::SetSupportedTargetsForTest(HWY_BASELINE_SCALAR);
    ASSERT_STREQ(SearchTargetName(), hwy::TargetName(HWY_BASELINE_SCALAR));
    std::vector<std::vector<uint8_t>> reference;
    for (const ClipShape& clip : clips)
        reference.push_back(EncodeAll(clip));
    for (int64_t target : targets) {
        hwy::SetSupportedTargetsForTest(target);
        ASSERT_STREQ(SearchTargetName(), hwy::TargetName(target));
        for (size_t c = 0; c < std::size(clips); ++c)
            EXPECT_TRUE(EncodeAll(clips[c]) == reference[c])
                << clips[c].name << " on " << hwy::TargetName(target);
    }
    hwy::SetSupportedTargetsForTest(0);
}

} // namespace
