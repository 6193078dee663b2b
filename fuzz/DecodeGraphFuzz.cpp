// A splitter through decoding and format conversion: every stream the splitter offers is
// connected to a sink that takes frames of one fixed format, so the graph places a decoder and a
// converter in front of it. The sink insists that every frame is exactly the format the
// connection settled, and reads every byte of it.
#include "DecodeGraphFuzz.h"

#include "ScratchFile.h"

#include "platform/media/FileSource.h"
#include "platform/media/FilterGraph.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/samplefmt.h>
}

#include <cstdlib>

using namespace platform::media;

namespace {

class FrameSink : public Filter {
public:
    explicit FrameSink(MajorType major)
        : Filter(QStringLiteral("Frame Sink")), m_major(major),
          m_input(AddPin(PinDirection::Input, QStringLiteral("In"))) {}

protected:
    bool Accepts(const Pin&, const MediaType& type) const override {
        if (type.subtype != Subtype::Uncompressed || type.majortype != m_major)
            return false;
        if (m_major == MajorType::Video)
            return type.video.width == 64 && type.video.height == 48 &&
                   type.video.pixelFormat == AV_PIX_FMT_YUV420P;
        return type.audio.sampleRate == 8000 && type.audio.channels == 1 &&
               type.audio.sampleFormat == AV_SAMPLE_FMT_S16;
    }

    bool Propose(const Pin& pin, const MediaType& offered, MediaType* proposal) const override {
        if (offered.majortype != m_major)
            return false;
        MediaType type = offered;
        type.subtype = Subtype::Uncompressed;
        type.codec = 0;
        type.parameters.reset();
        type.video = VideoFormat{64, 48, AV_PIX_FMT_YUV420P, offered.video.frameRate};
        type.audio = AudioFormat{8000, 1, AV_CH_LAYOUT_MONO, AV_SAMPLE_FMT_S16};
        *proposal = type;
        return Accepts(pin, type);
    }

    bool Receive(Pin&, AVFrame* frame) override {
        const MediaType& type = m_input.ConnectionMediaType();
        unsigned sum = 0;
        if (m_major == MajorType::Video) {
            if (frame->width != type.video.width || frame->height != type.video.height ||
                frame->format != type.video.pixelFormat)
                std::abort(); // a frame of another shape reached the end of the chain
            for (int plane = 0; plane < 3; ++plane) {
                const int rows = plane == 0 ? frame->height : (frame->height + 1) / 2;
                const int bytes = plane == 0 ? frame->width : (frame->width + 1) / 2;
                for (int y = 0; y < rows; ++y)
                    for (int x = 0; x < bytes; ++x)
                        sum += frame->data[plane][y * frame->linesize[plane] + x];
            }
        } else {
            if (frame->sample_rate != type.audio.sampleRate ||
                frame->ch_layout.nb_channels != type.audio.channels ||
                frame->format != type.audio.sampleFormat || frame->nb_samples < 0)
                std::abort();
            const auto* samples = frame->extended_data[0];
            for (int i = 0; i < frame->nb_samples * 2; ++i)
                sum += samples[i];
        }
        m_sum += sum;
        return true;
    }

    bool EndOfStream(Pin&) override {
        ReportRendered();
        return true;
    }
    bool IsRenderer() const override { return true; }

private:
    MajorType m_major;
    Pin& m_input;
    unsigned m_sum = 0;
};

} // namespace

namespace fuzzing {

int DecodeThroughGraph(const QString& scratchName, SplitterFactory makeSplitter,
                       const uint8_t* data, size_t size) {
    const QString path = WriteScratch(scratchName, data, size);
    auto graph = FilterGraph::Create();
    auto source = std::make_shared<FileSource>();
    auto splitter = makeSplitter();
    graph->AddFilter(source);
    graph->AddFilter(splitter);
    if (!source->Load(path) ||
        !graph->Connect(source->EnumPins().at(0), splitter->EnumPins().at(0)))
        return 0;
    std::vector<std::shared_ptr<Filter>> sinks;
    for (const auto& pin : splitter->EnumPins()) {
        if (pin->QueryDirection() != PinDirection::Output)
            continue;
        const auto types = pin->EnumMediaTypes();
        if (types.empty() ||
            (types[0].majortype != MajorType::Video && types[0].majortype != MajorType::Audio))
            continue;
        auto sink = std::make_shared<FrameSink>(types[0].majortype);
        graph->AddFilter(sink);
        if (graph->Connect(pin, sink->EnumPins().at(0)))
            sinks.push_back(sink);
        else
            graph->RemoveFilter(sink);
    }
    auto control = graph->QueryMediaControl();
    auto events = graph->QueryMediaEvents();
    control->Run();
    long code = 0;
    qintptr p1 = 0;
    qintptr p2 = 0;
    // Every run ends with an event; one that does not within this long is a stall (a tiny
    // input takes milliseconds; the bound leaves room for a machine under heavy load).
    if (!events->GetEvent(&code, &p1, &p2, 100000))
        std::abort();
    control->Stop();
    for (const auto& filter : graph->EnumFilters())
        graph->RemoveFilter(filter);
    return 0;
}

} // namespace fuzzing
