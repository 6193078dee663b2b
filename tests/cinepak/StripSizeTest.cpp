// Strips and chunks of every frame within the 16-bit sizes most decoders read, however large and
// busy the picture and whatever the weight on bits: read back by the strict reader, decoded by
// FFmpeg into exactly the encoder's picture, and by a decoder reading 16-bit sizes into FFmpeg's.
#include "platform/media/cinepak/CinepakCompressor.h"
#include "platform/media/cinepak/FrameEncoder.h"
#include "tests/cinepak/DecoderOracle.h"
#include "tests/cinepak/StrictReader.h"
#include "tests/cinepak/SyntheticClips.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

using namespace cinepak_clips;
using platform::media::cinepak::CanEncodeSize;
using platform::media::cinepak::FrameEncoder;
using platform::media::cinepak::LambdaForQuality;
using platform::media::cinepak::StripCount;

using Frames = std::vector<std::vector<uint8_t>>;

// Frames of an ffmpeg lavfi source as RGB24.
Frames FfmpegFrames(const QString& graph, int width, int height, int count) {
    QByteArray raw;
    EXPECT_EQ(testing_support::RunProgram("ffmpeg",
                                          {"-v", "error", "-nostdin", "-f", "lavfi", "-i", graph,
                                           "-frames:v", QString::number(count), "-pix_fmt", "rgb24",
                                           "-f", "rawvideo", "-"},
                                          &raw),
              0);
    const qsizetype bytes = qsizetype(width) * height * 3;
    Frames frames;
    for (qsizetype at = 0; at + bytes <= raw.size(); at += bytes)
        frames.emplace_back(raw.begin() + at, raw.begin() + at + bytes);
    EXPECT_EQ(frames.size(), size_t(count));
    return frames;
}

struct Coded {
    std::vector<std::string> faults;
    int strips = 0;              // of the first frame
    size_t largest = 0;          // strip or chunk
    bool bSame = true;           // FFmpeg showed the encoder's pictures
    bool bSixteenBitSame = true; // and a decoder reading 16-bit sizes showed FFmpeg's
    bool bDecoded = true;
};

// Codes the frames as one run from a keyframe, walks each packet with the strict reader and has
// FFmpeg decode it.
Coded CodeAndRead(const Frames& frames, int width, int height, int lambda) {
    Coded out;
    FrameEncoder encoder(width, height, lambda);
    const int codedWidth = encoder.Size().paddedWidth, codedHeight = encoder.Size().paddedHeight;
    DecoderOracle decoder(width, height);
    SixteenBitDecoder sixteenBit(codedWidth, codedHeight);
    std::vector<uint8_t> packet, decoded, own(size_t(width) * height * 3);
    for (size_t i = 0; i < frames.size(); ++i) {
        encoder.Encode(frames[i].data(), width * 3, i == 0, packet);
        const FrameWalk walk = WalkCinepakFrame(packet.data(), packet.size(), codedWidth,
                                                codedHeight, int(i), &out.faults);
        if (i == 0)
            out.strips = walk.strips;
        out.largest = std::max({out.largest, walk.largestStrip, walk.largestChunk});
        encoder.Reconstruction(own.data(), width * 3);
        out.bDecoded = out.bDecoded && decoder.Decode(packet, &decoded);
        out.bSame = out.bSame && decoded == own;
        out.bSixteenBitSame =
            out.bSixteenBitSame && sixteenBit.Decode(packet.data(), packet.size()) &&
            (codedWidth != width || codedHeight != height || sixteenBit.Picture() == decoded);
    }
    out.bDecoded = out.bDecoded && decoder.Complaints().empty();
    return out;
}

struct Busy {
    const char* name;
    QString graph;
};

// Full HD film grain over a moving pattern, and noise in every pixel and channel: nearly every
// block wants four V4 indices, the most bytes a block takes.
const Busy kBusy1080p[] = {
    {"grain", "testsrc2=s=1920x1080:r=10,noise=alls=24:allf=t:all_seed=7"},
    {"noise", "color=c=gray:s=1920x1080:r=10,noise=alls=100:allf=t+u:all_seed=3"},
};

TEST(StripSizes, BusyFullHdFitsSixteenBitsAtEveryQualityWeight) {
    for (const Busy& clip : kBusy1080p) {
        SCOPED_TRACE(clip.name);
        const Frames frames = FfmpegFrames(clip.graph, 1920, 1080, 2);
        ASSERT_EQ(frames.size(), 2u);
        // Each step of 1/8 in quality doubles or halves the weight: every one of them, on threads
        // of their own.
        std::vector<Coded> coded(9);
        std::vector<std::thread> threads;
        for (size_t q = 0; q < coded.size(); ++q)
            threads.emplace_back([&, q] {
                coded[q] = CodeAndRead(frames, 1920, 1080, LambdaForQuality(double(q) / 8));
            });
        for (std::thread& t : threads)
            t.join();
        for (size_t q = 0; q < coded.size(); ++q) {
            SCOPED_TRACE("quality " + std::to_string(double(q) / 8));
            EXPECT_TRUE(coded[q].faults.empty()) << Describe(coded[q].faults);
            EXPECT_LE(coded[q].largest, kMaxSixteenBitSize);
            EXPECT_TRUE(coded[q].bDecoded);
            EXPECT_TRUE(coded[q].bSame);
            EXPECT_TRUE(coded[q].bSixteenBitSame);
            EXPECT_LE(coded[q].strips, kMaxStrips);
            // Three strips of these pictures pass 64 KiB: more are needed.
            EXPECT_GT(coded[q].strips, 3);
        }
    }
}

// Pictures so wide or large that even a strip of one block row, or one of the most strips
// decoders take, holds more blocks than four V4 indices each fit in 16 bits: the strip takes
// fewer bytes, on keyframes and inter frames alike.
TEST(StripSizes, StripsThatCannotTakeV4EverywhereStillFit) {
    for (const auto& [width, height] : {std::pair{65532, 8}, std::pair{8192, 1088}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        ASSERT_TRUE(CanEncodeSize(width, height));
        const ClipShape shape{"noise", Content::Noisy, width, height, 2};
        const Frames frames = {MakeFrame(shape, 0), MakeFrame(shape, 1)};
        const Coded coded = CodeAndRead(frames, width, height, LambdaForQuality(1.0));
        EXPECT_TRUE(coded.faults.empty()) << Describe(coded.faults);
        EXPECT_LE(coded.largest, kMaxSixteenBitSize);
        // Most of a strip's room is used: blocks give up bytes only as far as needed.
        EXPECT_GT(coded.largest, kMaxSixteenBitSize * 9 / 10);
        EXPECT_TRUE(coded.bDecoded);
        EXPECT_TRUE(coded.bSame);
        EXPECT_TRUE(coded.bSixteenBitSame);
        EXPECT_LE(coded.strips, kMaxStrips);
    }
}

// The strict reader itself: a sound frame passes, and each fault it is there to find is found,
// whether a strip's height, the frame header's size, or a size past 16 bits.
TEST(StripSizes, StrictReaderFindsEachFault) {
    const ClipShape shape{"noise", Content::Noisy, 64, 48, 1};
    const std::vector<uint8_t> frame = MakeFrame(shape, 0);
    FrameEncoder encoder(64, 48);
    std::vector<uint8_t> packet;
    ASSERT_TRUE(encoder.Encode(frame.data(), 64 * 3, true, packet));
    std::vector<std::string> faults;
    const FrameWalk walk = WalkCinepakFrame(packet.data(), packet.size(), 64, 48, 0, &faults);
    EXPECT_TRUE(faults.empty()) << Describe(faults);
    EXPECT_EQ(walk.strips, 3);
    EXPECT_TRUE(walk.bKey);
    const size_t strip = 10; // the first strip's header
    const size_t chunk = strip + 12;
    struct Damage {
        const char* what;
        size_t at;
        uint8_t value;
    };
    for (const Damage& d :
         {Damage{"a strip 4 rows taller", strip + 9, uint8_t(packet[strip + 9] + 4)},
          Damage{"a frame header 4 pixels wider", 5, uint8_t(packet[5] + 4)},
          Damage{"a strip's absolute top", strip + 5, 4},
          Damage{"a strip size past 16 bits", strip + 1, 1},
          Damage{"a chunk size past 16 bits", chunk + 1, 1}, Damage{"a strip id", strip, 0x12}}) {
        SCOPED_TRACE(d.what);
        std::vector<uint8_t> damaged = packet;
        damaged[d.at] = d.value;
        faults.clear();
        WalkCinepakFrame(damaged.data(), damaged.size(), 64, 48, 0, &faults);
        EXPECT_FALSE(faults.empty());
    }
    faults.clear();
    WalkCinepakFrame(packet.data(), packet.size(), 64, 44, 0, &faults);
    EXPECT_FALSE(faults.empty()) << "a stream header of another size";
}

// How many strips a picture gets: three up to the sizes where three always fit, more beyond,
// never more than decoders take; and pictures whose strips could not fit even with one byte a
// block are refused.
TEST(StripSizes, LargerPicturesGetMoreStripsUpToTheMostDecodersTake) {
    EXPECT_EQ(StripCount(640, 480), 3);
    EXPECT_EQ(StripCount(160, 8), 2);
    EXPECT_EQ(StripCount(1, 1), 1);
    int previous = 0;
    for (const auto& [width, height] :
         {std::pair{800, 600}, std::pair{1024, 768}, std::pair{1280, 720}, std::pair{1920, 1080},
          std::pair{4096, 2304}, std::pair{4096, 4096}}) {
        const int strips = StripCount(width, height);
        EXPECT_GE(strips, previous) << width << "x" << height;
        EXPECT_LE(strips, kMaxStrips) << width << "x" << height;
        previous = strips;
    }
    EXPECT_GT(StripCount(1024, 768), 3);
    EXPECT_EQ(StripCount(4096, 4096), kMaxStrips);
    EXPECT_TRUE(CanEncodeSize(4096, 2304));
    EXPECT_TRUE(CanEncodeSize(4096, 4096));
    EXPECT_FALSE(CanEncodeSize(8192, 8192));
    EXPECT_FALSE(CanEncodeSize(65532, 65532));
    EXPECT_FALSE(CanEncodeSize(0, 10));
}

} // namespace
