// The filter-graph engine on real AVI files: the splitter's pins, connections through a decoder
// and a converter, a run to its end with its notification, and a stop in the middle.
#include "tests/media/AviFixtures.h"
#include "tests/support/TestSupport.h"
#include "tests/support/refusal/ThreadRefusal.h"

#include "platform/base/PrivateMessage.h"
#include "platform/media/AviFilters.h"
#include "platform/media/DeviceCatalogue.h"
#include "platform/media/FileSource.h"
#include "platform/media/FileWriter.h"
#include "platform/media/FilterGraph.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

using namespace platform::media;

namespace {

// The message number the graph is told to post and the receiver looks for; both sides have to use
// the same one.
constexpr int kNotify = 0x0FD6;

// Counts the notifications posted to it.
class Receiver : public QObject {
public:
    int nPosted = 0;
    // Starts at a value no test passes as the instance, so a notification that never came cannot
    // look like the right one.
    qintptr lastInstance = -1;
    bool event(QEvent* e) override {
        // Events of another class, and private messages with another number, go on to QObject and
        // are not counted.
        if (auto* m = dynamic_cast<platform::PrivateMessageEvent*>(e);
            m && m->Message() == kNotify) {
            ++nPosted;
            lastInstance = m->LParam();
            return true;
        }
        return QObject::event(e);
    }
};

// Gives the first entry of that name that binds, or null when there is none, so callers check the
// result. An entry is bound only after its name has matched, so no other compressor is created on
// the way.
std::shared_ptr<Filter> Bind(DeviceCategory category, const QString& name) {
    DeviceEnumerator enumerator;
    std::vector<Moniker> monikers;
    enumerator.CreateClassEnumerator(category, &monikers);
    for (const Moniker& m : monikers) {
        QString friendly;
        std::shared_ptr<Filter> filter;
        if (m.ReadFriendlyName(&friendly) && friendly == name && m.BindToObject(&filter))
            return filter;
    }
    return nullptr;
}

// The index counts only pins of the wanted direction, because index-- is reached only after the
// direction has matched. With pins In, Out, Out and index 1, In leaves the index alone, the first
// Out lowers it to 0 and the second Out is returned. An index past the last pin gives null, which
// ConnectAll uses to end its loop.
std::shared_ptr<Pin> PinOf(const std::shared_ptr<Filter>& filter, PinDirection dir, int index = 0) {
    for (const auto& pin : filter->EnumPins())
        if (pin->QueryDirection() == dir && index-- == 0)
            return pin;
    return nullptr;
}

QStringList PartialsIn(const QString& folder) {
    // Hidden is needed to find partial files whose names start with a dot as well.
    return QDir(folder).entryList(QStringList{"*.partial-*"}, QDir::Files | QDir::Hidden);
}

// A renderer that takes decoded video as the decoder gives it and notes each frame's time and
// size; it takes `delay` over each, as a slow consumer would.
class FrameRecorder : public Filter {
public:
    using Noted = std::tuple<int64_t, int, int>; // pts, width, height
    explicit FrameRecorder(std::chrono::milliseconds delay)
        : Filter("Frame recorder"), m_delay(delay), m_input(AddPin(PinDirection::Input, "In")) {}

    // Returns a copy made under the lock, so the caller can compare it without holding up Receive.
    std::vector<Noted> Frames() const {
        std::lock_guard lock(m_mutex);
        return m_frames;
    }
    Pin& Input() { return m_input; }

protected:
    bool Accepts(const Pin& pin, const MediaType& type) const override {
        // Compressed video is refused, so a splitter pin reaches this filter only through a
        // decoder. The size is not looked at, so pictures of any shape are taken.
        return &pin == &m_input && type.majortype == MajorType::Video &&
               type.subtype == Subtype::Uncompressed;
    }
    bool Receive(Pin&, AVFrame* frame) override {
        // The sleep comes before the lock is taken, so Frames() never waits for the delay.
        std::this_thread::sleep_for(m_delay);
        std::lock_guard lock(m_mutex);
        m_frames.emplace_back(frame->pts, frame->width, frame->height);
        return true;
    }
    bool EndOfStream(Pin&) override {
        // The only place where the recorder says that its stream is finished; the test that uses
        // it waits for EC_COMPLETE.
        ReportRendered();
        return true;
    }
    bool IsRenderer() const override { return true; }
    void Release() override {}

private:
    std::chrono::milliseconds m_delay;
    Pin& m_input;
    mutable std::mutex m_mutex;
    std::vector<Noted> m_frames;
};

// The frames FFmpeg's command line decodes from a file's first video stream with one decoder:
// time in the stream's units, and size.
std::vector<FrameRecorder::Noted> FramesOneDecoderGives(const QString& path) {
    QByteArray out;
    // A failed ffprobe gives an empty list. The caller checks the number of frames first, so two
    // empty lists can never pass as equal.
    if (testing_support::RunProgram("ffprobe",
                                    {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                     "frame=pts,width,height", "-of", "csv=p=0", path},
                                    &out) != 0)
        return {};
    std::vector<FrameRecorder::Noted> frames;
    for (const QByteArray& line : out.split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(',');
        // A line such as "0,160,120" becomes one frame. The empty piece after the last line break
        // has a single field and is skipped.
        if (fields.size() == 3)
            frames.emplace_back(fields[0].toLongLong(), fields[1].toInt(), fields[2].toInt());
    }
    return frames;
}

class MediaGraph : public ::testing::Test {
protected:
    // Each test starts with a new graph that holds source, splitter, mux and writer, none of them
    // connected. The compressors are added later by the tests that need them.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_graph = FilterGraph::Create();
        m_source = std::make_shared<FileSource>();
        m_splitter = MakeAviSplitter();
        m_mux = MakeAviMux();
        m_writer = std::make_shared<FileWriter>();
        for (const std::shared_ptr<Filter>& f :
             std::initializer_list<std::shared_ptr<Filter>>{m_source, m_splitter, m_mux, m_writer})
            ASSERT_TRUE(m_graph->AddFilter(f));
    }

    QString Path(const QString& name) const { return m_dir.filePath(name); }

    // Source and splitter connected on the file; false when the splitter refused it.
    bool OpenSource(const QString& path) {
        // The file is loaded before the pins are connected, as the splitter reads it while
        // connecting. Its output pins exist only once this has succeeded, so call this before
        // ConnectAll.
        return m_source->Load(path) && m_graph->Connect(PinOf(m_source, PinDirection::Output),
                                                        PinOf(m_splitter, PinDirection::Input));
    }

    // Every splitter stream to the mux, video through Cinepak, audio through GSM, and the mux
    // to the writer.
    void ConnectAll(const QString& target) {
        // There is one compressor of each kind, so the clip may have at most one video and one
        // audio stream: a second video stream would ask for the same Cinepak input again.
        m_video = Bind(DeviceCategory::VideoCompressor, "Cinepak Codec by Radius");
        m_audio = Bind(DeviceCategory::AudioCompressor, "GSM 6.10");
        ASSERT_TRUE(m_video && m_audio);
        ASSERT_TRUE(m_graph->AddFilter(m_video));
        ASSERT_TRUE(m_graph->AddFilter(m_audio));
        m_writer->SetFileName(target);
        m_writer->SetMode(FileWriteMode::Overwrite);
        ASSERT_TRUE(m_graph->Connect(PinOf(m_mux, PinDirection::Output),
                                     PinOf(m_writer, PinDirection::Input)));
        // The same index serves the splitter's outputs and the mux's inputs, so the written
        // streams keep the order of the source. For a clip with sound, 0 takes video through
        // Cinepak to the first mux input and 1 takes audio through GSM to the second. The mux must
        // therefore have another free input after each connection.
        for (int i = 0;; ++i) {
            auto stream = PinOf(m_splitter, PinDirection::Output, i);
            if (!stream)
                break;
            auto compressor =
                stream->EnumMediaTypes().at(0).majortype == MajorType::Video ? m_video : m_audio;
            ASSERT_TRUE(m_graph->Connect(stream, PinOf(compressor, PinDirection::Input)));
            auto free = PinOf(m_mux, PinDirection::Input, i);
            ASSERT_TRUE(m_graph->Connect(PinOf(compressor, PinDirection::Output), free));
        }
    }

    QTemporaryDir m_dir;
    std::shared_ptr<FilterGraph> m_graph;
    std::shared_ptr<FileSource> m_source;
    std::shared_ptr<Filter> m_splitter;
    std::shared_ptr<Filter> m_mux;
    std::shared_ptr<FileWriter> m_writer;
    // Both are null until ConnectAll binds them, and each further call replaces them with new
    // filters.
    std::shared_ptr<Filter> m_video;
    std::shared_ptr<Filter> m_audio;
};

TEST_F(MediaGraph, SplitterOffersOnePinPerStreamInFileOrderOnlyWhileItsInputIsConnected) {
    const QString clip = Path("clip.avi");
    ASSERT_TRUE(avi_fixtures::MakeClip(clip, {.videoStreams = 2, .bAudio = true}));
    EXPECT_EQ(m_splitter->EnumPins().size(), 1u);
    ASSERT_TRUE(OpenSource(clip));
    const auto pins = m_splitter->EnumPins();
    // The input pin and three outputs: two video streams and one audio stream.
    ASSERT_EQ(pins.size(), 4u);
    std::vector<MajorType> majors;
    // Starts at 1 because pin 0 is the input.
    for (size_t i = 1; i < pins.size(); ++i) {
        EXPECT_EQ(pins[i]->QueryDirection(), PinDirection::Output);
        majors.push_back(pins[i]->EnumMediaTypes().at(0).majortype);
    }
    EXPECT_EQ(majors, (std::vector{MajorType::Video, MajorType::Video, MajorType::Audio}));
    const MediaType video = pins[1]->EnumMediaTypes().at(0);
    EXPECT_EQ(video.subtype, Subtype::Compressed);
    EXPECT_EQ(video.video.width, 160);
    EXPECT_EQ(video.video.height, 120);
    EXPECT_EQ(video.duration, kUnitsPerSecond); // 10 frames at 10 per second

    // Disconnect frees one end only, so the source's output and the splitter's input each need a
    // call. The stream pins have to be gone after the second.
    ASSERT_TRUE(m_graph->Disconnect(PinOf(m_source, PinDirection::Output)));
    ASSERT_TRUE(m_graph->Disconnect(PinOf(m_splitter, PinDirection::Input)));
    EXPECT_EQ(m_splitter->EnumPins().size(), 1u);
}

TEST_F(MediaGraph, ConnectPlacesDecoderAndConverterThatLeaveWhenDisconnected) {
    const QString clip = Path("clip.avi");
    ASSERT_TRUE(avi_fixtures::MakeClip(clip));
    ASSERT_TRUE(OpenSource(clip));
    auto video = Bind(DeviceCategory::VideoCompressor, "Cinepak Codec by Radius");
    ASSERT_TRUE(m_graph->AddFilter(video));
    // Filters that Connect places come after those already in the graph, so this count is also the
    // index of the first placed one.
    const size_t before = m_graph->EnumFilters().size();
    auto stream = PinOf(m_splitter, PinDirection::Output);
    auto input = PinOf(video, PinDirection::Input);
    // MJPEG packets are not frames Cinepak takes: no direct connection.
    EXPECT_FALSE(m_graph->ConnectDirect(stream, input));
    ASSERT_TRUE(m_graph->Connect(stream, input));
    const auto filters = m_graph->EnumFilters();
    ASSERT_EQ(filters.size(), before + 2);
    EXPECT_TRUE(filters[before]->Name().contains("Decoder"));
    EXPECT_EQ(filters[before + 1]->Name(), "Format Converter");
    // The converter passes the picture size on and changes only the form of the frames, which
    // arrive uncompressed.
    EXPECT_EQ(input->ConnectionMediaType().video.width, 160);
    EXPECT_EQ(input->ConnectionMediaType().subtype, Subtype::Uncompressed);
    // With its input connected, the compressor offers exactly one output type.
    EXPECT_EQ(PinOf(video, PinDirection::Output)->EnumMediaTypes().size(), 1u);

    // Each end separately, as a caller takes a graph apart.
    for (const auto& filter : m_graph->EnumFilters())
        for (const auto& pin : filter->EnumPins())
            if (auto peer = pin->ConnectedTo()) {
                ASSERT_TRUE(m_graph->Disconnect(pin));
                ASSERT_TRUE(m_graph->Disconnect(peer));
            }
    // The decoder and the converter have left, while the compressor that the test added itself
    // stays.
    EXPECT_EQ(m_graph->EnumFilters().size(), before);
}

TEST_F(MediaGraph, NotAnAviFileFailsTheSplitterConnection) {
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // Plain text, no bytes at all, and a RIFF file of another form, which has to be refused by its
    // WAVE type. Its length of 16 is given because the text holds zero bytes; without it the array
    // would end after the fifth byte.
    const Case cases[] = {
        {"text.avi", "this is not a video\n"},
        {"empty.avi", ""},
        {"riff-wave.avi", QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16) + QByteArray(64, '\0')},
    };
    for (const Case& c : cases) {
        testing_support::WriteFile(Path(c.name), c.bytes);
        EXPECT_FALSE(OpenSource(Path(c.name))) << c.name;
        EXPECT_EQ(m_splitter->EnumPins().size(), 1u);
        // A refused connection must leave the source's pin free, and the next case uses the same
        // source and splitter again.
        EXPECT_FALSE(PinOf(m_source, PinDirection::Output)->IsConnected());
    }
}

TEST_F(MediaGraph, RunEndsWithCompleteNotifiedToTheChosenObjectAndTheOutputIsWhole) {
    const QString clip = Path("clip.avi");
    const QString target = Path("out.avi");
    ASSERT_TRUE(avi_fixtures::MakeClip(clip));
    ASSERT_TRUE(OpenSource(clip));
    ConnectAll(target);
    auto seeking = m_mux->QuerySeeking();
    int64_t duration = 0;
    ASSERT_TRUE(seeking->GetDuration(&duration));
    EXPECT_EQ(duration, kUnitsPerSecond);

    Receiver receiver;
    auto events = m_graph->QueryMediaEvents();
    auto control = m_graph->QueryMediaControl();
    // Set before the run starts, so a quick end cannot be missed. The 42 comes back as the
    // message's LParam.
    events->SetNotifyWindow(&receiver, kNotify, 42);
    ASSERT_TRUE(control->Run());
    // Starts as the opposite of what is expected, so a GetState that wrote nothing would fail the
    // check.
    FilterState state = FilterState::Stopped;
    control->GetState(0, &state);
    EXPECT_EQ(state, FilterState::Running);
    // Waits for the posted message and not for the queued event, so the delivery to the receiver
    // is tested too. The event is still in the queue afterwards.
    ASSERT_TRUE(testing_support::WaitFor([&] { return receiver.nPosted > 0; }, 60000));
    long code = 0;
    ASSERT_TRUE(events->GetEvent(&code, nullptr, nullptr, 0));
    EXPECT_EQ(code, EC_COMPLETE);
    // Exactly one event per run: the queue is empty after the first is taken.
    EXPECT_FALSE(events->GetEvent(&code, nullptr, nullptr, 0));
    EXPECT_EQ(receiver.nPosted, 1);
    EXPECT_EQ(receiver.lastInstance, 42);
    int64_t position = 0;
    seeking->GetCurrentPosition(&position);
    // The last of ten frames starts at 0.9 seconds, so the position may fall short of the end by
    // one frame.
    EXPECT_GE(position, kUnitsPerSecond - kUnitsPerSecond / 10);
    ASSERT_TRUE(control->Stop());
    EXPECT_TRUE(PartialsIn(m_dir.path()).isEmpty());
    const avi_fixtures::Probe probe = avi_fixtures::ProbeFile(target);
    ASSERT_TRUE(probe.bOk);
    ASSERT_EQ(probe.streams.size(), 2);
    // Video comes first, as in the source, because ConnectAll links the streams in order.
    EXPECT_EQ(probe.streams[0].value("codec_tag_string").toString(), "cvid");
    EXPECT_EQ(probe.streams[1].value("codec_tag").toString(), "0x0031");

    // Once the target is cleared, the next run's events are queued but not posted.
    events->SetNotifyWindow(nullptr, 0, 0);
    // OpenSource and ConnectAll need free pins, so the whole graph is taken apart before the
    // second run.
    for (const auto& filter : m_graph->EnumFilters())
        for (const auto& pin : filter->EnumPins())
            if (auto peer = pin->ConnectedTo())
                m_graph->Disconnect(pin), m_graph->Disconnect(peer);
    ASSERT_TRUE(OpenSource(clip));
    // Binds a second pair of compressors; nothing here removes the first pair from the graph,
    // where it stays without connections.
    ConnectAll(Path("second.avi"));
    ASSERT_TRUE(control->Run());
    ASSERT_TRUE(testing_support::WaitFor(
        [&] { return events->GetEvent(&code, nullptr, nullptr, 0); }, 60000));
    EXPECT_EQ(code, EC_COMPLETE);
    // Delivers anything that was posted after all; without this a wrong notification would still
    // be waiting and the count would prove nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(receiver.nPosted, 1);
    control->Stop();
}

TEST_F(MediaGraph, StopInTheMiddleJoinsTheThreadAndLeavesNoPartialTarget) {
    const QString clip = Path("long.avi");
    const QString target = Path("out.avi");
    // Sixty seconds are 600 frames, enough for the run to be still going when it is stopped.
    ASSERT_TRUE(avi_fixtures::MakeClip(clip, {.seconds = 60}));
    ASSERT_TRUE(OpenSource(clip));
    ConnectAll(target);
    // Counted after everything is connected, so only threads started by the run can make a
    // difference.
    const int threads = avi_fixtures::ThreadCount();
    auto control = m_graph->QueryMediaControl();
    ASSERT_TRUE(control->Run());
    EXPECT_FALSE(PartialsIn(m_dir.path()).isEmpty()); // the writer is at work
    ASSERT_TRUE(control->Stop());
    FilterState state = FilterState::Running;
    control->GetState(0, &state);
    EXPECT_EQ(state, FilterState::Stopped);
    // Stop has to wait for its threads: one still on its way out would be counted here.
    EXPECT_EQ(avi_fixtures::ThreadCount(), threads);
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_TRUE(PartialsIn(m_dir.path()).isEmpty());
    long code = 0;
    // A stop asked for by the caller is not an end of the run and queues no event.
    EXPECT_FALSE(m_graph->QueryMediaEvents()->GetEvent(&code, nullptr, nullptr, 0));
}

// A system at its limit of threads: the run fails as a run does, the host goes on, and the
// graph runs once threads can be had again.
TEST_F(MediaGraph, ARunWhoseThreadTheSystemRefusesEndsWithAnErrorAbort) {
    const QString clip = Path("clip.avi");
    const QString target = Path("out.avi");
    ASSERT_TRUE(avi_fixtures::MakeClip(clip));
    ASSERT_TRUE(OpenSource(clip));
    ConnectAll(target);
    auto control = m_graph->QueryMediaControl();
    auto events = m_graph->QueryMediaEvents();
    {
        // Threads are refused only while this object lives, so the second run below, outside the
        // braces, can have them again.
        const testing_support::RefuseThreads refusal(0);
        EXPECT_FALSE(control->Run());
        // Shows that the run did ask for a thread and was refused, and did not fail for some other
        // reason.
        EXPECT_GE(refusal.Refused(), 1);
    }
    FilterState state = FilterState::Running;
    control->GetState(0, &state);
    EXPECT_EQ(state, FilterState::Stopped);
    long code = 0;
    // No waiting time: the event must already be queued when Run returns false. Taking it here
    // also leaves the queue empty, so the next event belongs to the second run.
    ASSERT_TRUE(events->GetEvent(&code, nullptr, nullptr, 0));
    EXPECT_EQ(code, EC_ERRORABORT);
    EXPECT_TRUE(PartialsIn(m_dir.path()).isEmpty());
    EXPECT_FALSE(QFile::exists(target));

    // The same connections are used again, so the failed run must have left the graph ready to
    // start.
    ASSERT_TRUE(control->Run());
    ASSERT_TRUE(testing_support::WaitFor(
        [&] { return events->GetEvent(&code, nullptr, nullptr, 0); }, 60000));
    EXPECT_EQ(code, EC_COMPLETE);
    control->Stop();
    EXPECT_TRUE(avi_fixtures::ProbeFile(target).bOk);
}

// A system that gives the run its streaming thread and no other: converting, coding and
// decoding, which would each go to threads of their own, are done on the streaming thread, and
// the copy is whole.
TEST_F(MediaGraph, ARunGivenOnlyItsStreamingThreadDoesTheWholeWorkOnIt) {
    const QString clip = Path("clip.avi");
    const QString target = Path("out.avi");
    ASSERT_TRUE(avi_fixtures::MakeClip(clip));
    const avi_fixtures::Probe source = avi_fixtures::ProbeFile(clip);
    ASSERT_TRUE(OpenSource(clip));
    ConnectAll(target);
    auto control = m_graph->QueryMediaControl();
    auto events = m_graph->QueryMediaEvents();
    long code = 0;
    {
        const testing_support::RefuseThreads refusal(1);
        ASSERT_TRUE(control->Run());
        ASSERT_TRUE(testing_support::WaitFor(
            [&] { return events->GetEvent(&code, nullptr, nullptr, 0); }, 60000));
        EXPECT_GE(refusal.Refused(), 3); // the converter's, the two compressors' at least
    }
    EXPECT_EQ(code, EC_COMPLETE);
    control->Stop();
    const avi_fixtures::Probe copy = avi_fixtures::ProbeFile(target);
    ASSERT_TRUE(copy.bOk);
    ASSERT_EQ(copy.Streams("video").size(), 1);
    ASSERT_EQ(copy.Streams("audio").size(), 1);
    EXPECT_EQ(copy.Streams("video")[0]["nb_frames"], source.Streams("video")[0]["nb_frames"]);
    EXPECT_NEAR(copy.duration, source.duration, 0.05);
    EXPECT_EQ(avi_fixtures::VideoCodecTag(target), "cvid");
}

TEST_F(MediaGraph, WriterNeverOverwritesTheFileTheGraphReads) {
    const QString clip = Path("clip.avi");
    ASSERT_TRUE(avi_fixtures::MakeClip(clip));
    // Read before the graph opens the clip, to compare every byte at the end.
    const QByteArray original = [&] {
        QFile f(clip);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    ASSERT_TRUE(OpenSource(clip));
    // The target is the clip itself and the mode is Overwrite, so it is not the mode that protects
    // the file.
    ConnectAll(clip);
    auto control = m_graph->QueryMediaControl();
    // The run is refused at the start, before anything is written, and the abort is queued by the
    // time Run returns.
    EXPECT_FALSE(control->Run());
    long code = 0;
    ASSERT_TRUE(m_graph->QueryMediaEvents()->GetEvent(&code, nullptr, nullptr, 0));
    EXPECT_EQ(code, EC_ERRORABORT);
    control->Stop();
    QFile f(clip);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), original);
}

} // namespace

namespace {

TEST_F(MediaGraph, RunWhoseStreamNeverReachesTheWriterEndsWithAnErrorAbort) {
    // The source streams the whole file, but no stream is linked to the mux: the writer never
    // sees the end of a stream.
    const QString clip = Path("clip.avi");
    const QString target = Path("out.avi");
    ASSERT_TRUE(avi_fixtures::MakeClip(clip));
    ASSERT_TRUE(OpenSource(clip));
    m_writer->SetFileName(target);
    m_writer->SetMode(FileWriteMode::Overwrite);
    ASSERT_TRUE(
        m_graph->Connect(PinOf(m_mux, PinDirection::Output), PinOf(m_writer, PinDirection::Input)));
    auto control = m_graph->QueryMediaControl();
    auto events = m_graph->QueryMediaEvents();
    // Here Run succeeds: that no stream reaches the writer shows only when the source has come to
    // its end. The event is therefore waited for, unlike after a run that fails to start.
    ASSERT_TRUE(control->Run());
    long code = 0;
    qintptr p1 = 0;
    qintptr p2 = 0;
    ASSERT_TRUE(events->GetEvent(&code, &p1, &p2, 60000));
    EXPECT_EQ(code, EC_ERRORABORT);
    ASSERT_TRUE(control->Stop());
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_TRUE(PartialsIn(m_dir.path()).isEmpty());

    // A graph with nothing linked at all ends the same way.
    auto empty = FilterGraph::Create();
    // This Run succeeds too, and the abort again arrives as an event.
    ASSERT_TRUE(empty->QueryMediaControl()->Run());
    ASSERT_TRUE(empty->QueryMediaEvents()->GetEvent(&code, &p1, &p2, 60000));
    EXPECT_EQ(code, EC_ERRORABORT);
}

// An MJPEG stream whose pictures change size and sampling midway, while the file's header still
// names the first: every frame comes out once, in order, timed and sized as one decoder seeing
// every picture gives it, however far the decoding threads are ahead of the consumer when the
// shape changes. The second part's pictures are shorter than the header says, which a decoder
// that saw none before takes for fields of interlaced frames.
TEST_F(MediaGraph, PicturesThatChangeShapeMidwayAreEachDecodedOnceInOrder) {
    struct Part {
        const char* size;
        const char* format;
        const char* seconds;
    };
    // At 10 pictures a second these give 30, 6 and 3 pictures, 39 in all. Each part differs from
    // the one before in both size and sampling.
    const Part parts[] = {
        {"160x120", "yuvj420p", "3"}, {"96x64", "yuvj422p", "0.6"}, {"320x240", "yuvj444p", "0.3"}};
    QByteArray joined;
    for (const Part& part : parts) {
        const QString path = Path(QString("part-%1.mjpeg").arg(part.size));
        ASSERT_EQ(testing_support::RunProgram("ffmpeg",
                                              {"-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i",
                                               QString("testsrc2=size=%1:rate=10").arg(part.size),
                                               "-t", part.seconds, "-c:v", "mjpeg", "-q:v", "20",
                                               "-pix_fmt", part.format, "-f", "mjpeg", path}),
                  0);
        QFile in(path);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        // Each MJPEG picture is a complete JPEG image, so the parts can be joined byte for byte.
        joined += in.readAll();
    }
    const QString elementary = Path("joined.mjpeg");
    {
        QFile out(elementary);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(joined) == joined.size());
    }
    const QString clip = Path("changing.avi");
    // The pictures are copied and not encoded again, which would bring them all to one size. The
    // raw stream carries no times, so the rate has to be given.
    ASSERT_EQ(testing_support::RunProgram("ffmpeg", {"-v", "error", "-y", "-nostdin", "-f", "mjpeg",
                                                     "-framerate", "10", "-i", elementary, "-c:v",
                                                     "copy", clip}),
              0);
    const std::vector<FrameRecorder::Noted> expected = FramesOneDecoderGives(clip);
    // The six small pictures must count as six frames and not as three pairs of fields. This also
    // catches an empty list from a failed ffprobe.
    ASSERT_EQ(expected.size(), 39u);

    // A consumer as fast as the decoders, and ones slow enough that the decoders finish
    // what they hold while it takes a frame, so that when the change comes they hold
    // anything from nothing to many pictures: each run meets the change at another point.
    for (int run = 0; run < 32; ++run) {
        // Delays of 0, 1, 2 and 3 milliseconds take turns, eight runs each.
        const int delay = run % 4;
        SCOPED_TRACE(run);
        // Every run builds its own graph and leaves the fixture's unused, so no decoder or
        // recorded frame carries over from the run before.
        auto graph = FilterGraph::Create();
        auto source = std::make_shared<FileSource>();
        auto splitter = MakeAviSplitter();
        auto recorder = std::make_shared<FrameRecorder>(std::chrono::milliseconds(delay));
        ASSERT_TRUE(graph->AddFilter(source) && graph->AddFilter(splitter) &&
                    graph->AddFilter(recorder));
        ASSERT_TRUE(source->Load(clip));
        ASSERT_TRUE(graph->Connect(PinOf(source, PinDirection::Output),
                                   PinOf(splitter, PinDirection::Input)));
        // The splitter gives compressed video, which the recorder refuses, so Connect has to place
        // a decoder between them.
        ASSERT_TRUE(graph->Connect(PinOf(splitter, PinDirection::Output),
                                   PinOf(recorder, PinDirection::Input)));
        auto control = graph->QueryMediaControl();
        auto events = graph->QueryMediaEvents();
        ASSERT_TRUE(control->Run());
        long code = 0;
        ASSERT_TRUE(events->GetEvent(&code, nullptr, nullptr, 60000));
        EXPECT_EQ(code, EC_COMPLETE);
        ASSERT_TRUE(control->Stop());
        // Compares the whole lists, so a lost, repeated, misplaced, wrongly timed or wrongly sized
        // frame fails the run. The graph has been stopped by now, so no more frames can arrive.
        EXPECT_EQ(recorder->Frames(), expected);
    }
}

} // namespace
