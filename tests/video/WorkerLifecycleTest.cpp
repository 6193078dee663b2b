// The worker's paths, refusals, stops, destruction and bad input.
#include "tests/video/WorkerFixture.h"

#include "platform/base/PathText.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <sys/stat.h>

using avi_fixtures::ClipSpec;

namespace {

// The paths here need not exist: none of these files is created, so both setters judge the text
// alone. Source and target go through the same table because they follow the same rule.
TEST_F(WorkerTest, PathsMustEndInAviAnyCaseAndOnlyANewPathCountsAsAChange) {
    struct Case {
        const char* path;
        int result;
    };
    // Only the last three characters decide, and no dot is needed: "/t/movieavi" and the bare
    // "avi" pass, "/t/c.avi.bak" ends in "bak" and fails, and "vi" and the empty path are too
    // short to match.
    const Case cases[] = {
        {"/t/a.avi", 1}, {"/t/b.AVI", 1}, {"/t/movieavi", 1}, {"avi", 1}, {"/t/c.avi.bak", 0},
        {"/t/d.mpg", 0}, {"", 0},         {"vi", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(m_pWorker->SetSourceFile(c.path), c.result);
        EXPECT_EQ(m_pWorker->SetTargetFile(c.path), c.result);
    }
    // The fourth row, "avi", is the last one accepted and the four after it are refused, so this
    // check depends on the order of the table.
    EXPECT_EQ(m_pInspect->SourceFile(), "avi"); // refusals changed nothing
    // Giving the path already held answers 1 both times; 0 is kept for a path that is refused.
    EXPECT_EQ(m_pWorker->SetSourceFile("/t/a.avi"), 1);
    EXPECT_EQ(m_pWorker->SetSourceFile("/t/a.avi"), 1);
    EXPECT_EQ(m_pInspect->SourceFile(), "/t/a.avi");
    // Names differing in case are different files here.
    EXPECT_EQ(m_pWorker->SetSourceFile("/t/A.avi"), 1);
    EXPECT_EQ(m_pInspect->SourceFile(), "/t/A.avi");
}

// Each row lacks exactly one of the three things a start needs, so a refusal can be put down to
// that one alone.
TEST_F(WorkerTest, StartRefusesWithoutPathsOrCompressorAndBuildsNothing) {
    const QString clip = Clip("clip.avi");
    struct Case {
        const char* name;
        bool bCompressor;
        QString source;
        QString target;
    };
    const Case cases[] = {{"no compressor", false, clip, Path("out.avi")},
                          {"no source", true, QString(), Path("out.avi")},
                          {"no target", true, clip, QString()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new worker for each row, since a compressor or path left from the row before would
        // fill the gap under test.
        InspectedAviCompWnd worker(&m_parent);
        const InspectedAviCompWnd& inspect = worker;
        if (c.bCompressor) {
            ASSERT_EQ(worker.SelectVideoCompressor("Cinepak Codec by Radius", -1.0), 1);
        }
        // The answers are not checked, because one row passes an empty source and another an empty
        // target; what counts is that the start then refuses.
        worker.SetSourceFile(c.source);
        worker.SetTargetFile(c.target);
        EXPECT_EQ(worker.StartCompression(), 0);
        // Null for all three shows that the refusal comes before any part of the graph is built,
        // not after building and undoing it.
        EXPECT_EQ(inspect.Graph(), nullptr);
        EXPECT_EQ(inspect.Splitter(), nullptr);
        EXPECT_EQ(inspect.Source(), nullptr);
        worker.StopCompression(); // nothing runs: no effect
        // With no run, position and duration both answer -1, which a caller can tell from a real
        // 0.
        EXPECT_EQ(worker.GetCurrentPosition(), -1);
        EXPECT_EQ(worker.GetDuration(), -1);
    }
    EXPECT_FALSE(QFile::exists(Path("out.avi")));
}

TEST_F(WorkerTest, WhileRunningStartAndSelectionsRefuseAndStopLeavesNothing) {
    SelectCompressors();
    const QString target = Path("out.avi");
    // A minute of video keeps the run going while the refusals below are checked; a clip that
    // ended early would let the selections through and report its own end.
    m_pWorker->SetSourceFile(Clip("long.avi", {.seconds = 60}));
    m_pWorker->SetTargetFile(target);
    // Counted before the start, so the same number after the stop means the run's threads have
    // ended by the time StopCompression returns.
    const int threads = avi_fixtures::ThreadCount();
    ASSERT_EQ(m_pWorker->StartCompression(), 1);
    EXPECT_EQ(m_pWorker->StartCompression(), 0);
    EXPECT_EQ(m_pWorker->SelectVideoCompressor("Cinepak Codec by Radius", 0.5), 0);
    // An idle worker answers 1 to an unknown audio name and binds none. The 0 here, with the
    // compressor still bound on the next line, shows that the run is what refuses.
    EXPECT_EQ(m_pWorker->SelectAudioCompressor("No Such Compressor"), 0);
    EXPECT_NE(m_pInspect->AudioCompressor(), nullptr);
    EXPECT_GT(m_pWorker->GetDuration(), 0);
    EXPECT_GT(m_pInspect->ConnectedPins(), 0);
    m_pWorker->StopCompression();
    EXPECT_FALSE(m_pInspect->IsRunning());
    EXPECT_EQ(m_pWorker->GetDuration(), -1);
    EXPECT_EQ(m_pInspect->ConnectedPins(), 0);
    EXPECT_EQ(avi_fixtures::ThreadCount(), threads);
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_TRUE(PartialFiles().isEmpty());
    m_pWorker->StopCompression();
    // The condition never holds, so this waits the full 200 ms and gives a late event time to
    // reach the parent before its counters are read.
    testing_support::WaitFor([] { return false; }, 200);
    EXPECT_EQ(m_parent.nComplete + m_parent.nAborted, 0); // a stop reports nothing
}

TEST_F(WorkerTest, DestroyingTheWorkerMidRunStopsTheGraphFirst) {
    SelectCompressors();
    const QString target = Path("out.avi");
    m_pWorker->SetSourceFile(Clip("long.avi", {.seconds = 60}));
    m_pWorker->SetTargetFile(target);
    const int threads = avi_fixtures::ThreadCount();
    ASSERT_EQ(m_pWorker->StartCompression(), 1);
    // Cleared first, as it looks into the worker that the next line destroys and would be left
    // dangling.
    m_pInspect = nullptr;
    m_pWorker.reset();
    // StopCompression is not called here: the destructor alone must end the threads and remove the
    // unfinished output before reset() returns.
    EXPECT_EQ(avi_fixtures::ThreadCount(), threads);
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_TRUE(PartialFiles().isEmpty());
    testing_support::WaitFor([] { return false; }, 200);
    EXPECT_EQ(m_parent.nComplete + m_parent.nAborted, 0);
}

// Paths and compressors are all in place, so the start gets past its first checks and fails on the
// clip itself. Pins already joined by then have to be parted again.
TEST_F(WorkerTest, TwoVideoStreamsFailTheStartAndLeaveNoConnection) {
    SelectCompressors();
    m_pWorker->SetSourceFile(Clip("two.avi", {.videoStreams = 2}));
    m_pWorker->SetTargetFile(Path("out.avi"));
    EXPECT_EQ(m_pWorker->StartCompression(), 0);
    EXPECT_EQ(m_pInspect->ConnectedPins(), 0);
    EXPECT_FALSE(m_pInspect->IsRunning());
    EXPECT_EQ(m_pWorker->GetDuration(), -1);
    EXPECT_FALSE(QFile::exists(Path("out.avi")));
}

// Bad input either fails the start or ends the run with an error; nothing is left running and
// no target is written.
TEST_F(WorkerTest, BadInputFailsTheStartOrAbortsTheRun) {
    const QString good = Clip("good.avi", {.seconds = 2});
    QFile goodFile(good);
    ASSERT_TRUE(goodFile.open(QIODevice::ReadOnly));
    const QByteArray bytes = goodFile.readAll();
    // The stream format's position depends on the headers before it, so it is searched for; the
    // size patch below is placed relative to it.
    const qint64 strf = avi_fixtures::FindChunk(good, "strf");
    ASSERT_GT(strf, 0);

    enum Outcome { StartFails, RunAborts };
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
        Outcome outcome;
    };
    // Both helpers return a maker that runs later, in the loop, so it holds its own copy of the
    // content.
    auto write = [](const QByteArray& content) {
        return [content](const QString& path) { testing_support::WriteFile(path, content); };
    };
    // The offset and replacement are copied because they are gone once this call returns; the
    // bytes of the good clip may be held by reference, as they outlive the loop.
    auto patched = [&](qint64 offset, const QByteArray& with) {
        return [&, offset, with](const QString& path) {
            testing_support::WriteFile(path, bytes);
            avi_fixtures::PatchFile(path, offset, with);
        };
    };
    // The truncated clip keeps its first 60 percent, headers included, so the start succeeds and
    // the loss shows only during the run. The patched clips claim sizes or counts far beyond what
    // they hold. The pipe has no writer, and a plain open for reading would block on it, so the
    // start must refuse rather than wait.
    const Case cases[] = {
        {"text.avi", write("plain text, not a video\n"), StartFails},
        {"empty.avi", write(QByteArray()), StartFails},
        {"truncated.avi", write(bytes.left(bytes.size() * 6 / 10)), RunAborts},
        {"streams.avi", patched(56, avi_fixtures::Le32(0x7fffffff)), StartFails},
        {"avih-size.avi", patched(64, avi_fixtures::Le32(0x00ffffff)), StartFails},
        {"strf-size.avi",
         patched(strf + 12, avi_fixtures::Le32(100000) + avi_fixtures::Le32(100000)), StartFails},
        {"pipe.avi",
         [](const QString& path) { ASSERT_EQ(::mkfifo(platform::NativePath(path), 0600), 0); },
         StartFails},
    };
    SelectCompressors();
    // One worker and one baseline serve all rows, so a thread left by any row shows, and each row
    // also proves that the worker recovered from the one before.
    const int threads = avi_fixtures::ThreadCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = Path(c.name);
        const QString target = Path(QStringLiteral("out-%1").arg(c.name));
        c.make(source);
        m_pWorker->SetSourceFile(source);
        m_pWorker->SetTargetFile(target);
        const int aborted = m_parent.nAborted;
        const int started = m_pWorker->StartCompression();
        EXPECT_EQ(started, c.outcome == RunAborts ? 1 : 0);
        if (started) {
            ASSERT_TRUE(WaitForEnd());
        }
        // The parent's counter grows over the rows, so only the difference counts: 1 for a run
        // that started and then aborted, 0 for a refused start, which is told by its return value
        // alone.
        EXPECT_EQ(m_parent.nAborted - aborted, started);
        EXPECT_EQ(m_parent.nComplete, 0);
        // No stop is called after the run's end, so an aborted run must have taken itself down by
        // the time the parent hears of it.
        EXPECT_FALSE(m_pInspect->IsRunning());
        EXPECT_EQ(m_pInspect->ConnectedPins(), 0);
        EXPECT_EQ(avi_fixtures::ThreadCount(), threads);
        EXPECT_FALSE(QFile::exists(target));
        EXPECT_TRUE(PartialFiles().isEmpty());
    }
}

} // namespace
