// What the worker writes: Cinepak video and GSM 6.10 audio, copied audio without an audio
// compressor, only the streams the source has, and two files in a row on one graph.
#include "tests/video/WorkerFixture.h"

#include "platform/media/DeviceCatalogue.h"
#include "tests/support/CatalogueSeams.h"
#include "tests/support/TestSupport.h"

#include <QFile>

using avi_fixtures::ClipSpec;
using avi_fixtures::ProbeFile;

namespace {

TEST_F(WorkerTest, MjpegAndPcmBecomeCinepakAndGsmOfTheSameSizeAndLength) {
    const QString source = Clip("clip.avi", {.seconds = 2});
    const QString target = Path("out.avi");
    SelectCompressors();
    // Nothing has been started yet, so there is no seeking interface to ask, and the stored
    // duration of 0 is reported as -1.
    EXPECT_EQ(m_pWorker->GetCurrentPosition(), -1);
    EXPECT_EQ(m_pWorker->GetDuration(), -1);
    m_pWorker->SetSourceFile(source);
    m_pWorker->SetTargetFile(target);
    // Starts at 0, which GetDuration turns into -1 and so never returns: finding -1 here later
    // also proves that the handler ran.
    qint64 durationSeenAtComplete = 0;
    // OnGraphNotify calls StopCompression before it posts its report, so the duration must already
    // be gone when the parent hears of the end.
    m_parent.onComplete = [&] { durationSeenAtComplete = m_pWorker->GetDuration(); };
    ASSERT_EQ(m_pWorker->StartCompression(), 1);
    EXPECT_EQ(m_pWorker->GetDuration(), 2 * platform::media::kUnitsPerSecond);
    ASSERT_TRUE(WaitForEnd());
    // Nothing else arrives after the one report.
    testing_support::WaitFor([] { return false; }, 200);
    EXPECT_EQ(m_parent.nComplete, 1);
    EXPECT_EQ(m_parent.nAborted, 0);
    EXPECT_EQ(durationSeenAtComplete, -1);
    EXPECT_EQ(m_pWorker->GetDuration(), -1);
    // Unlike the duration, the position outlives the run. The bound is 1.9 of the clip's 2
    // seconds; multiplying by 19 before dividing by 10 keeps the integer arithmetic from cutting
    // 1.9 down to 1.
    EXPECT_GE(m_pWorker->GetCurrentPosition(), 19 * platform::media::kUnitsPerSecond / 10);
    EXPECT_EQ(m_pInspect->ConnectedPins(), 0);
    EXPECT_TRUE(PartialFiles().isEmpty());

    const auto in = ProbeFile(source);
    const auto out = ProbeFile(target);
    ASSERT_TRUE(out.bOk);
    ASSERT_EQ(out.streams.size(), 2);
    // value(0) yields an empty object when a kind of stream is absent, so the checks below would
    // fail instead of reading out of range.
    const QJsonObject video = out.Streams("video").value(0);
    const QJsonObject audio = out.Streams("audio").value(0);
    EXPECT_EQ(video.value("codec_tag_string").toString(), "cvid");
    EXPECT_EQ(video.value("width").toInt(), 160);
    EXPECT_EQ(video.value("height").toInt(), 120);
    EXPECT_EQ(audio.value("codec_name").toString(), "gsm_ms");
    EXPECT_EQ(audio.value("codec_tag").toString(), "0x0031");
    const double frame = 1.0 / 10;
    EXPECT_NEAR(out.duration, in.duration, frame);
    EXPECT_NEAR(video.value("duration").toString().toDouble(),
                in.Streams("video").value(0).value("duration").toString().toDouble(), frame);
    // Compared exactly, because a single dropped or doubled frame would still fit the tolerance on
    // the durations.
    EXPECT_EQ(video.value("nb_frames").toString(),
              in.Streams("video").value(0).value("nb_frames").toString());
}

TEST_F(WorkerTest, WithoutAnAudioCompressorOfThatNameTheAudioIsCopiedUnchanged) {
    // No such name in the system's list, and a list without GSM at all.
    using platform::media::DeviceCategory;
    // Taken before any override is in place: the first case uses it as it is, the second borrows
    // its video compressors.
    const auto system = platform::media::SystemCompressorCatalogue();
    std::vector<platform::media::CompressorEntry> withoutGsm;
    for (const auto& entry : system->List(DeviceCategory::AudioCompressor))
        if (entry.strFriendlyName != "GSM 6.10")
            withoutGsm.push_back(entry);
    // With an empty list the second case would no longer show that one name among others is
    // absent.
    ASSERT_FALSE(withoutGsm.empty());
    struct Case {
        const char* name;
        std::shared_ptr<const platform::media::CompressorCatalogue> catalogue;
    };
    const Case cases[] = {
        {"No Such Compressor", system},
        {"GSM 6.10", std::make_shared<testing_support::FixedCatalogue>(
                         system->List(DeviceCategory::VideoCompressor), withoutGsm)},
    };
    const QString source = Clip("clip.avi");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the worker, so it is destroyed after it: the worker sees the replaced
        // catalogue for its whole life.
        testing_support::ScopedCatalogueOverride catalogue(c.catalogue);
        InspectedAviCompWnd worker(&m_parent);
        const InspectedAviCompWnd& inspect = worker;
        ASSERT_EQ(worker.SelectVideoCompressor("Cinepak Codec by Radius", -1.0), 1);
        // An unknown name still returns 1: it selects copying and is no failure. The compressor
        // and its stored name then stay empty.
        ASSERT_EQ(worker.SelectAudioCompressor(c.name), 1);
        EXPECT_EQ(inspect.AudioCompressor(), nullptr);
        EXPECT_TRUE(inspect.AudioName().isEmpty());
        // Gives copy-No_Such_Compressor.avi and copy-GSM_6.10.avi; both end in "avi", as
        // SetTargetFile demands.
        const QString target = Path(QStringLiteral("copy-%1.avi").arg(c.name).replace(' ', '_'));
        worker.SetSourceFile(source);
        worker.SetTargetFile(target);
        // The workers of both passes report to the same parent, so its count carries over and the
        // wait is for one more than before.
        const int ends = m_parent.nComplete;
        ASSERT_EQ(worker.StartCompression(), 1);
        ASSERT_TRUE(testing_support::WaitFor([&] { return m_parent.nComplete > ends; }, 120000));
        const auto in = ProbeFile(source).Streams("audio").value(0);
        const auto out = ProbeFile(target).Streams("audio").value(0);
        EXPECT_EQ(out.value("codec_name").toString(), "pcm_s16le");
        EXPECT_EQ(out.value("sample_rate"), in.value("sample_rate"));
        EXPECT_EQ(out.value("channels"), in.value("channels"));
        EXPECT_EQ(avi_fixtures::AudioMd5(target), avi_fixtures::AudioMd5(source));
        // Two empty digests would be equal too, so the comparison above means something only with
        // this check.
        EXPECT_FALSE(avi_fixtures::AudioMd5(target).isEmpty());
    }
}

TEST_F(WorkerTest, OutputHoldsOnlyTheKindsOfStreamTheSourceHas) {
    struct Case {
        const char* name;
        ClipSpec shape;
        QStringList codecs;
    };
    const Case cases[] = {
        {"video-only.avi", {.videoStreams = 1, .bAudio = false}, {"cinepak"}},
        {"audio-only.avi", {.videoStreams = 0, .bAudio = true}, {"gsm_ms"}},
    };
    // Selected once: the choice has to hold for both files, which run on the same worker.
    SelectCompressors();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = Path(QStringLiteral("out-%1").arg(c.name));
        m_pWorker->SetSourceFile(Clip(c.name, c.shape));
        m_pWorker->SetTargetFile(target);
        ASSERT_EQ(m_pWorker->StartCompression(), 1);
        ASSERT_TRUE(WaitForEnd());
        const auto probe = ProbeFile(target);
        QStringList codecs;
        for (const auto& s : probe.streams)
            codecs << s.value("codec_name").toString();
        // The whole list is compared, so a surplus stream fails the test just as a missing one
        // does.
        EXPECT_EQ(codecs, c.codecs);
    }
    EXPECT_EQ(m_parent.nComplete, 2);
    // The audio compressor stayed in the graph, unconnected, for the video-only file.
    EXPECT_TRUE(m_pInspect->GraphHolds(m_pInspect->AudioCompressor()));
}

TEST_F(WorkerTest, SecondFileReplacesSourceAndWriterAndReusesTheRest) {
    SelectCompressors();
    const QString first = Clip("first.avi");
    const QString second = Clip("second.avi", {.seconds = 0.5});
    m_pWorker->SetSourceFile(first);
    m_pWorker->SetTargetFile(Path("first-out.avi"));
    ASSERT_EQ(m_pWorker->StartCompression(), 1);
    ASSERT_TRUE(WaitForEnd());
    const auto graph = m_pInspect->Graph();
    const auto splitter = m_pInspect->Splitter();
    const auto mux = m_pInspect->Mux();
    const auto video = m_pInspect->VideoCompressor();
    const auto audio = m_pInspect->AudioCompressor();
    const auto oldSource = m_pInspect->Source();
    const auto oldWriter = m_pInspect->Writer();

    // A path that differs from the last one marks the source as changed; the target below works
    // the same way.
    m_pWorker->SetSourceFile(second);
    m_pWorker->SetTargetFile(Path("second-out.avi"));
    ASSERT_EQ(m_pWorker->StartCompression(), 1);
    // Checked right after the start, while the second file's graph is still the one in use.
    EXPECT_EQ(m_pInspect->Graph(), graph);
    EXPECT_EQ(m_pInspect->Splitter(), splitter);
    EXPECT_EQ(m_pInspect->Mux(), mux);
    EXPECT_EQ(m_pInspect->VideoCompressor(), video);
    EXPECT_EQ(m_pInspect->AudioCompressor(), audio);
    EXPECT_NE(m_pInspect->Source(), oldSource);
    EXPECT_NE(m_pInspect->Writer(), oldWriter);
    // Replacing the members is not enough: the old source and writer must also have left the
    // graph.
    EXPECT_FALSE(m_pInspect->GraphHolds(oldSource));
    EXPECT_FALSE(m_pInspect->GraphHolds(oldWriter));
    EXPECT_TRUE(m_pInspect->GraphHolds(m_pInspect->Source()));
    EXPECT_TRUE(m_pInspect->GraphHolds(m_pInspect->Writer()));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(m_parent.nComplete, 2);
    // The ranges 0.9 to 1.1 and 0.4 to 0.6 seconds do not overlap, so an output made from the
    // wrong source would be noticed.
    EXPECT_NEAR(ProbeFile(Path("first-out.avi")).duration, 1.0, 0.1);
    EXPECT_NEAR(ProbeFile(Path("second-out.avi")).duration, 0.5, 0.1);
}

} // namespace

namespace {

// A movie followed by a terabyte of zeros, as a disk image's tail can be: the copy is the movie,
// made without searching the zeros for another chunk (that search alone would take hours).
TEST_F(WorkerTest, ZerosPastTheEndOfTheMovieAreNotRead) {
    const QString source = Clip("tail.avi", {.seconds = 1});
    // Probed before the file grows, so the reference describes the bare movie.
    const auto in = ProbeFile(source);
    {
        QFile file(source);
        // ReadWrite keeps the movie's bytes; WriteOnly alone would truncate the file on opening.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The cast comes before the shift because 1 << 40 does not fit an int. The result is
        // 1,099,511,627,776 bytes.
        ASSERT_TRUE(file.resize(qint64(1) << 40)); // sparse: no space is taken
    }
    const QString target = Path("out.avi");
    SelectCompressors();
    m_pWorker->SetSourceFile(source);
    m_pWorker->SetTargetFile(target);
    ASSERT_EQ(m_pWorker->StartCompression(), 1);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(m_parent.nComplete, 1);
    const auto out = ProbeFile(target);
    ASSERT_TRUE(out.bOk);
    // An equal frame count shows that the movie was copied to its last frame, not merely that the
    // run ended early.
    EXPECT_EQ(out.Streams("video").value(0).value("nb_frames").toString(),
              in.Streams("video").value(0).value("nb_frames").toString());
    QFile::remove(source);
}

} // namespace
