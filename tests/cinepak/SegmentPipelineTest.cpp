// Segments coded in parallel come out as if one encoder state per segment had coded them in
// order, whatever the number of workers and however tight the frame budget; a pipeline given
// up midway stops its workers.
#include "platform/media/cinepak/SegmentPipeline.h"
#include "tests/cinepak/SyntheticClips.h"
#include "tests/support/refusal/ThreadRefusal.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sched.h>

#include <algorithm>
#include <memory>
#include <tuple>

namespace {

using namespace cinepak_clips;
using namespace platform::media::cinepak;

int ThreadsOfProcess() {
    int n = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (const dirent* e = readdir(dir))
            n += e->d_name[0] != '.';
        closedir(dir);
    }
    return n;
}

// The reference: one fresh encoder per run of kKeyframeInterval frames, in order.
std::vector<EncodedPacket> Serial(const ClipShape& shape, int lambda) {
    std::vector<EncodedPacket> out;
    std::unique_ptr<FrameEncoder> encoder;
    for (int i = 0; i < shape.frames; ++i) {
        if (i % kKeyframeInterval == 0)
            encoder = std::make_unique<FrameEncoder>(shape.width, shape.height, lambda);
        const auto frame = MakeFrame(shape, i);
        EncodedPacket p;
        p.pts = 100 + i;
        p.bKey = i % kKeyframeInterval == 0;
        encoder->Encode(frame.data(), shape.width * 3, p.bKey, p.bytes);
        out.push_back(std::move(p));
    }
    return out;
}

// `started`: the workers expected to run, when the system refuses some of them. `shared`: the
// frames are pushed without a copy, in rows wider than the picture, and each is let go once
// coded. `helpers`: threads that code strips of the workers' frames.
std::vector<EncodedPacket> Pipelined(const ClipShape& shape, int lambda, int threads, size_t budget,
                                     int started = -1, bool shared = false, int helpers = 0) {
    PipelineSettings settings{shape.width, shape.height, lambda, threads, budget, helpers};
    SegmentPipeline pipeline(settings);
    EXPECT_EQ(pipeline.ThreadCount(), started < 0 ? threads : started);
    EXPECT_EQ(pipeline.HelperCount(), started == 0 ? 0 : helpers);
    std::vector<EncodedPacket> out;
    std::vector<std::weak_ptr<std::vector<uint8_t>>> owners;
    EncodedPacket p;
    for (int i = 0; i < shape.frames; ++i) {
        while (!pipeline.HasRoom()) {
            while (pipeline.Pop(&p))
                out.push_back(std::move(p));
            pipeline.WaitForRoom({});
        }
        const auto frame = MakeFrame(shape, i);
        if (!shared) {
            pipeline.Push(frame.data(), shape.width * 3, 100 + i);
            continue;
        }
        const size_t row = size_t(shape.width) * 3, stride = row + 40;
        auto pixels = std::make_shared<std::vector<uint8_t>>(stride * shape.height, 0xA5);
        for (int y = 0; y < shape.height; ++y)
            std::copy_n(frame.data() + y * row, row, pixels->data() + y * stride);
        owners.push_back(pixels);
        const uint8_t* data = pixels->data();
        pipeline.Push(std::move(pixels), data, ptrdiff_t(stride), 100 + i);
    }
    pipeline.Finish();
    while (!pipeline.Drained()) {
        while (pipeline.Pop(&p))
            out.push_back(std::move(p));
        pipeline.WaitForOutput({});
    }
    EXPECT_TRUE(std::all_of(owners.begin(), owners.end(), [](const auto& o) {
        return o.expired();
    })) << "a coded frame is still held";
    return out;
}

TEST(SegmentPipeline, AnyNumberOfWorkersGivesTheSerialPacketsInOrder) {
    const ClipShape shape{"scene_cut", Content::SceneCut, 96, 72, 40};
    const auto reference = Serial(shape, 300);
    const size_t frameBytes = size_t(shape.width) * shape.height * 3;
    for (const auto& [threads, budget, shared, helpers] :
         {std::tuple{1, size_t(64) << 20, false, 0}, std::tuple{4, size_t(64) << 20, false, 0},
          std::tuple{3, frameBytes * 2, false, 0}, std::tuple{5, size_t(1), false, 0},
          std::tuple{4, size_t(64) << 20, true, 0}, std::tuple{3, frameBytes * 2, true, 0},
          std::tuple{1, size_t(64) << 20, false, 2}, std::tuple{2, frameBytes * 2, true, 3},
          std::tuple{4, size_t(64) << 20, false, 1}}) {
        SCOPED_TRACE(std::to_string(threads) + " workers, " + std::to_string(helpers) +
                     " helpers, budget " + std::to_string(budget) +
                     (shared ? ", frames not copied" : ""));
        const auto packets = Pipelined(shape, 300, threads, budget, -1, shared, helpers);
        ASSERT_EQ(packets.size(), reference.size());
        for (size_t i = 0; i < packets.size(); ++i) {
            EXPECT_EQ(packets[i].pts, reference[i].pts);
            EXPECT_EQ(packets[i].bKey, reference[i].bKey);
            EXPECT_TRUE(packets[i].bytes == reference[i].bytes) << "packet " << i;
        }
    }
}

// A system at its limit of threads starts some of the workers or none: the packets are the same,
// coded by the workers that did start or, with none, on the feeding thread.
TEST(SegmentPipeline, WorkersTheSystemRefusesLeaveTheSamePackets) {
    const ClipShape shape{"scene_cut", Content::SceneCut, 96, 72, 40};
    const auto reference = Serial(shape, 300);
    for (const auto& [allowed, shared] :
         {std::pair{0, false}, std::pair{1, false}, std::pair{2, false}, std::pair{0, true}}) {
        SCOPED_TRACE(std::to_string(allowed) + " threads allowed" +
                     (shared ? ", frames not copied" : ""));
        std::vector<EncodedPacket> packets;
        {
            const testing_support::RefuseThreads refusal(allowed);
            packets = Pipelined(shape, 300, 4, size_t(64) << 20, allowed, shared);
            EXPECT_EQ(refusal.Refused(), 1);
        }
        ASSERT_EQ(packets.size(), reference.size());
        for (size_t i = 0; i < packets.size(); ++i) {
            EXPECT_EQ(packets[i].pts, reference[i].pts);
            EXPECT_EQ(packets[i].bKey, reference[i].bKey);
            EXPECT_TRUE(packets[i].bytes == reference[i].bytes) << "packet " << i;
        }
    }
}

TEST(SegmentPipeline, GivenUpMidwayItStopsItsWorkers) {
    const int before = ThreadsOfProcess();
    {
        const ClipShape shape{"noisy", Content::Noisy, 320, 240, 30};
        SegmentPipeline pipeline(PipelineSettings{shape.width, shape.height, 256, 4});
        EXPECT_EQ(ThreadsOfProcess(), before + 4);
        for (int i = 0; i < shape.frames && pipeline.HasRoom(); ++i) {
            const auto frame = MakeFrame(shape, i);
            pipeline.Push(frame.data(), shape.width * 3, i);
        }
    }
    EXPECT_EQ(ThreadsOfProcess(), before);
}

TEST(SegmentPipeline, AStopRequestEndsTheWaits) {
    const ClipShape shape{"noisy", Content::Noisy, 64, 48, 1};
    SegmentPipeline pipeline(PipelineSettings{shape.width, shape.height, 256, 1, 1});
    std::stop_source stop;
    stop.request_stop();
    // Nothing was pushed and nothing finished: without the stop both would wait for ever.
    pipeline.WaitForOutput(stop.get_token());
    const auto frame = MakeFrame(shape, 0);
    pipeline.Push(frame.data(), shape.width * 3, 0);
    pipeline.Push(frame.data(), shape.width * 3, 1);
    pipeline.WaitForRoom(stop.get_token());
    EXPECT_FALSE(pipeline.Drained());
}

} // namespace

// A host confined to some of the machine's CPUs (taskset, a container's CPU set) gets a thread
// per CPU it may use, not one per CPU of the machine: half of them workers, the others helpers.
TEST(SegmentPipeline, OneThreadPerCpuTheProcessMayUse) {
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    if (CPU_COUNT(&saved) < 2)
        GTEST_SKIP() << "needs two CPUs";
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
        if (CPU_ISSET(cpu, &saved)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
    int workers = 0, helpers = 0;
    {
        const SegmentPipeline confined(PipelineSettings{64, 64});
        workers = confined.ThreadCount();
        helpers = confined.HelperCount();
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
    EXPECT_EQ(workers, 1);
    EXPECT_EQ(helpers, 1);
    const SegmentPipeline free(PipelineSettings{64, 64});
    const int cpus = CPU_COUNT(&saved);
    EXPECT_EQ(free.ThreadCount(), std::min((cpus + 1) / 2, 16));
    EXPECT_EQ(free.ThreadCount() + free.HelperCount(), std::min(cpus, 48));
}
