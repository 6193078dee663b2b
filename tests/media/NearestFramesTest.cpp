// Which source frames a lower frame rate keeps, and when each shows: the frame nearest each
// slot of the output's grid from the first frame, none past the source's end, none twice.
#include "platform/media/NearestFrames.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

using namespace platform::media;

namespace {

struct Shown {
    int64_t source; // the frame's own time, as it came
    int64_t pts;    // when it shows in the output
    bool operator==(const Shown&) const = default;
};

// The frames given by their times through the picker; each frame carries its own time in its
// packet position, so that what comes out can be told apart from when it shows.
void Pick(Rational base, Rational rate, Rational sourceRate, const std::vector<int64_t>& times,
          std::vector<Shown>& shown) {
    NearestFrames picker(base, rate, sourceRate);
    const auto note = [&shown](const ff::Frame& frame) {
        if (frame)
            shown.push_back({frame->pkt_pos, frame->pts});
    };
    for (const int64_t t : times) {
        const ff::Frame frame = ff::MakeFrame();
        frame->format = AV_PIX_FMT_GRAY8;
        frame->width = 2;
        frame->height = 2;
        ASSERT_GE(av_frame_get_buffer(frame.get(), 0), 0);
        frame->pts = t;
        frame->pkt_pos = t;
        note(picker.Push(frame.get()));
    }
    note(picker.Finish());
}

std::vector<Shown> Pick(Rational base, Rational rate, Rational sourceRate,
                        const std::vector<int64_t>& times) {
    std::vector<Shown> shown;
    Pick(base, rate, sourceRate, times, shown);
    return shown;
}

std::vector<int64_t> Every(int64_t first, int64_t step, int count) {
    std::vector<int64_t> times;
    for (int i = 0; i < count; ++i)
        times.push_back(first + step * i);
    return times;
}

} // namespace

TEST(NearestFrames, SixtyToThirtyKeepsTheEvenFramesAtTheirOwnTimes) {
    const std::vector<Shown> shown = Pick({1, 60}, {30, 1}, {60, 1}, Every(0, 1, 60));
    ASSERT_EQ(shown.size(), 30u); // one second: the last frame's slot would be past the end
    for (size_t k = 0; k < shown.size(); ++k)
        EXPECT_EQ(shown[k], (Shown{int64_t(2 * k), int64_t(2 * k)})) << k;
}

TEST(NearestFrames, TheGridStartsAtTheFirstFrameWhereverItIs) {
    // Milliseconds, 60 frames a second from 23 ms: the first frame shows at 23 ms, the others
    // on the grid from there, each the nearest of the source's.
    std::vector<int64_t> times;
    for (int n = 0; n < 12; ++n)
        times.push_back(23 + (n * 1000 + 30) / 60);
    const std::vector<Shown> shown = Pick({1, 1000}, {30, 1}, {60, 1}, times);
    ASSERT_EQ(shown.size(), 6u);
    for (size_t k = 0; k < shown.size(); ++k) {
        EXPECT_EQ(shown[k].source, times[2 * k]) << k;
        EXPECT_EQ(shown[k].pts, 23 + (int64_t(k) * 1000 + 15) / 30) << k;
    }
}

TEST(NearestFrames, AGapShowsTheFrameBeforeItOnceAndTheNextOnItsOwnSlot) {
    // Frames at 0, 1, 2, then nothing until 20 and 21 (in sixtieths), at 30 a second.
    const std::vector<Shown> shown = Pick({1, 60}, {30, 1}, {60, 1}, {0, 1, 2, 20, 21});
    EXPECT_EQ(shown, (std::vector<Shown>{{0, 0}, {2, 2}, {20, 20}}));
}

TEST(NearestFrames, AtExactlyHalfwayTheEarlierFrameWins) {
    // Frames every 3 of a base of 1/90 s at 20 a second: slot 1 (at 4.5) lies halfway between
    // the frames at 3 and 6, and takes the one at 3; slot 2 (at 9) is the frame at 9.
    const std::vector<Shown> shown = Pick({1, 90}, {20, 1}, {30, 1}, Every(0, 3, 4));
    EXPECT_EQ(shown, (std::vector<Shown>{{0, 0}, {3, 5}, {9, 9}}));
}

TEST(NearestFrames, AFrameOutOfOrderOrTwiceIsPassedOver) {
    const std::vector<Shown> shown = Pick({1, 60}, {30, 1}, {60, 1}, {0, 1, 1, 0, 2, 3, 4});
    EXPECT_EQ(shown, (std::vector<Shown>{{0, 0}, {2, 2}, {4, 4}}));
}
