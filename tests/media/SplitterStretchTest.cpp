// A splitter streaming a stretch of its file, as the size trials run it: from the keyframe at or
// before a moment, so many packets of each linked stream and then the stream's end, the file
// read afresh on each run; without a stretch, the whole file again.
#include "tests/media/AviFixtures.h"

#include "platform/media/AviSplitter.h"
#include "platform/media/FileSource.h"
#include "platform/media/FilterGraph.h"
#include "platform/media/PacketCounter.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform::media;

namespace {

std::shared_ptr<Pin> FreePin(const std::shared_ptr<Filter>& filter, PinDirection direction) {
    for (const auto& pin : filter->EnumPins())
        if (pin->QueryDirection() == direction && !pin->IsConnected())
            return pin;
    return nullptr;
}

// Runs the graph to its end: true when it completed.
bool RunToEnd(FilterGraph& graph) {
    const auto control = graph.QueryMediaControl();
    const auto events = graph.QueryMediaEvents();
    long code = 0;
    qintptr p1 = 0, p2 = 0;
    const bool ended = control->Run() && events->GetEvent(&code, &p1, &p2, 30000);
    control->Stop();
    return ended && code == EC_COMPLETE;
}

TEST(SplitterStretchTest, AStretchDeliversSoManyPacketsOfEachStreamAndTheWholeFileFollowsWithout) {
    QTemporaryDir dir;
    const QString clip = dir.filePath("clip.avi");
    // 40 pictures (every one a keyframe) and 4 s of sound.
    ASSERT_TRUE(avi_fixtures::MakeClip(clip, {.seconds = 4.0, .fps = 10}));
    auto graph = FilterGraph::Create();
    auto source = std::make_shared<FileSource>();
    auto splitter = std::make_shared<AviSplitter>();
    ASSERT_TRUE(graph->AddFilter(source) && graph->AddFilter(splitter));
    ASSERT_TRUE(source->Load(clip));
    ASSERT_TRUE(graph->Connect(FreePin(source, PinDirection::Output),
                               FreePin(splitter, PinDirection::Input)));
    std::vector<std::shared_ptr<PacketCounter>> counters;
    std::vector<MajorType> kinds;
    for (const auto& pin : splitter->EnumPins()) {
        if (pin->QueryDirection() != PinDirection::Output)
            continue;
        counters.push_back(std::make_shared<PacketCounter>());
        kinds.push_back(pin->EnumMediaTypes().front().majortype);
        ASSERT_TRUE(graph->AddFilter(counters.back()));
        ASSERT_TRUE(graph->ConnectDirect(pin, FreePin(counters.back(), PinDirection::Input)));
    }
    ASSERT_EQ(counters.size(), 2u);
    ASSERT_EQ(kinds[0], MajorType::Video);

    // Twice the same stretch from the middle: each run reads it afresh.
    for (int run = 1; run <= 2; ++run) {
        splitter->SetStretch(2 * kUnitsPerSecond, 5);
        ASSERT_TRUE(RunToEnd(*graph)) << run;
        for (const auto& counter : counters)
            EXPECT_EQ(counter->Packets(), 5 * run) << run;
    }
    // A stretch that starts near the end ends with the file.
    splitter->SetStretch(39 * kUnitsPerSecond / 10, 12);
    ASSERT_TRUE(RunToEnd(*graph));
    EXPECT_EQ(counters[0]->Packets(), 10 + 1);
    // No stretch: every picture.
    splitter->SetStretch(0, 0);
    const int64_t before = counters[0]->Packets();
    ASSERT_TRUE(RunToEnd(*graph));
    EXPECT_EQ(counters[0]->Packets() - before, 40);
}

} // namespace
