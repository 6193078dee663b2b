// Building, running, stopping and taking apart the transcoding graph.
#include "video/AviCompWnd.h"

#include "common/AttachmentKinds.h"
#include "platform/base/Diagnostics.h"
#include "platform/base/PathText.h"
#include "platform/media/AviFilters.h"
#include "platform/media/FileSource.h"
#include "platform/media/FileWriter.h"
#include "platform/media/MovieFilters.h"
#include "video/AviCompMessages.h"

#include <algorithm>

using namespace platform::media;

// Returns 1 once the graph has been told to run and 0 when something is missing or a build step
// fails; the end of the file arrives later, as a WM_AVICOMP_NOTIFY message to this window. The
// filters live in members between calls, so a further file of the same kind reuses the splitter
// and the mux.
int CAviCompWnd::StartCompression() {
    if (m_bRunning || !m_pVideoCompressor || m_strSourceFile.isEmpty() || m_strTargetFile.isEmpty())
        return 0;
    if (!m_pGraph) {
        m_pGraph = FilterGraph::Create();
        if (!m_pGraph)
            return 0;
    }
    // The video compressor joins when the graph is new, or when it was chosen anew since.
    if (!m_pVideoCompressor->Graph())
        m_pGraph->AddFilter(m_pVideoCompressor);
    // An AVI file is read and written by the AVI filters; today's movie files by the movie
    // splitter and the MP4 mux. The pair is changed when a file of the other kind comes.
    const bool movie = IsMp4CopyVideo(m_strSourceFile);
    // An AVI file followed by an MP4 file gives movie true against a stored false, so both filters
    // are taken out and made again below; a second AVI file keeps them. The seeking interface was
    // got from the old mux and must go with it, or the duration would be asked of a mux no longer
    // in the graph.
    if (m_pSplitter && movie != m_bMovieFilters) {
        m_pGraph->RemoveFilter(m_pSplitter);
        m_pGraph->RemoveFilter(m_pMux);
        m_pSplitter.reset();
        m_pMux.reset();
        m_pSeeking.reset();
    }
    qCInfo(platform::LogMedia) << m_strSourceFile
                               << (movie ? "is read by the movie splitter and written as MP4"
                                         : "is read and written by the AVI filters");
    m_bMovieFilters = movie;
    if (!m_pSplitter) {
        m_pSplitter = movie ? MakeMovieSplitter() : MakeAviSplitter();
        m_pGraph->AddFilter(m_pSplitter);
    }
    if (!m_pMux) {
        m_pMux = movie ? MakeMp4Mux() : MakeAviMux();
        m_pGraph->AddFilter(m_pMux);
    }
    if (m_pAudioCompressor)
        m_pGraph->AddFilter(m_pAudioCompressor); // refused when it is in the graph already
    if (m_bSourceChanged) {
        if (m_pSource) {
            m_pGraph->RemoveFilter(m_pSource);
            m_pSource.reset();
        }
        auto source = std::make_shared<FileSource>();
        m_pSource = source;
        m_pGraph->AddFilter(m_pSource);
        if (!source->Load(m_strSourceFile)) {
            qCInfo(platform::LogMedia) << "not transcoded:" << platform::FileNameOf(m_strSourceFile)
                                       << ": it cannot be opened as a regular file";
            return 0;
        }
    }
    if (m_bTargetChanged) {
        if (m_pFileWriter) {
            m_pGraph->RemoveFilter(m_pFileWriter);
            m_pFileWriter.reset();
        }
        auto writer = std::make_shared<FileWriter>();
        m_pFileWriter = writer;
        m_pGraph->AddFilter(m_pFileWriter);
        writer->SetFileName(m_strTargetFile);
        if (!writer->SetMode(FileWriteMode::Overwrite))
            return 0;
    }
    // The links are made afresh at every start, because StopCompression unlinks all the filters
    // but leaves them in the graph.
    if (!ConnectGraph()) {
        qCInfo(platform::LogMedia) << "not transcoded:" << platform::FileNameOf(m_strSourceFile)
                                   << ": its transcoding graph could not be connected";
        return 0;
    }
    if (!m_pSeeking)
        m_pSeeking = m_pMux->QuerySeeking();
    if (m_pSeeking) {
        // Starting from 0 keeps the previous file's length from showing up when the mux cannot
        // tell a duration.
        int64_t duration = 0;
        m_pSeeking->GetDuration(&duration);
        m_llDuration = duration;
    }
    if (!m_pEvents)
        m_pEvents = m_pGraph->QueryMediaEvents();
    // Set before Run, so that the events of a very short file reach the window too. It is needed
    // at each start, even with m_pEvents kept, since StopCompression clears the window.
    if (m_pEvents)
        m_pEvents->SetNotifyWindow(this, WM_AVICOMP_NOTIFY, 0);
    if (auto control = m_pGraph->QueryMediaControl())
        control->Run(); // a failed run still ends with an event
    // Set whatever Run returned: StopCompression does nothing without this flag, so the links of a
    // failed run could not be taken down.
    m_bRunning = true;
    return 1;
}

// Links source to splitter and mux to writer, then leads each video or audio stream of the
// splitter to the mux. Returns 1 only when at least one stream was linked and none failed.
int CAviCompWnd::ConnectGraph() {
    if (!m_pGraph)
        return 0;
    std::shared_ptr<Pin> out;
    std::shared_ptr<Pin> in;
    if (!FindPin(m_pSource, &out, PinDirection::Output, true) ||
        !FindPin(m_pSplitter, &in, PinDirection::Input, true) || !m_pGraph->Connect(out, in))
        return 0; // the splitter says why it refused the file
    if (!FindPin(m_pMux, &out, PinDirection::Output, true) ||
        !FindPin(m_pFileWriter, &in, PinDirection::Input, true) || !m_pGraph->Connect(out, in)) {
        DisconnectAll();
        return 0;
    }
    // Links one filter's output to another's first free input.
    auto link = [this](const std::shared_ptr<Pin>& from, const std::shared_ptr<Filter>& to) {
        std::shared_ptr<Pin> input;
        return FindPin(to, &input, PinDirection::Input, true) && m_pGraph->Connect(from, input);
    };
    // The compressor's output is looked for only after its input is linked, as its output format
    // depends on what comes in.
    auto linkThrough = [&](const std::shared_ptr<Pin>& from,
                           const std::shared_ptr<Filter>& compressor) {
        std::shared_ptr<Pin> output;
        return link(from, compressor) && FindPin(compressor, &output, PinDirection::Output, true) &&
               link(output, m_pMux);
    };
    // Streams of neither kind (text, data) are passed over and are missing from the copy. A
    // file with no stream of either kind would make a copy of nothing: the build fails.
    std::vector<std::shared_ptr<Pin>> passedOver;
    bool anyLinked = false;
    // Each round links one stream, passes it over or leaves the function, so the loop ends. With
    // video, audio and text streams, rounds one and two link, round three passes the text over,
    // and round four finds nothing free and returns 1.
    for (;;) {
        std::shared_ptr<Pin> stream;
        for (const auto& pin : m_pSplitter->EnumPins())
            if (pin->QueryDirection() == PinDirection::Output && !pin->ConnectedTo() &&
                std::find(passedOver.begin(), passedOver.end(), pin) == passedOver.end()) {
                stream = pin;
                break;
            }
        if (!stream) {
            if (anyLinked)
                return 1;
            qCInfo(platform::LogMedia)
                << platform::FileNameOf(m_strSourceFile) << "has no video or audio stream to copy";
            DisconnectAll();
            return 0;
        }
        const std::vector<MediaType> types = stream->EnumMediaTypes();
        // The first type a stream offers decides its kind; a stream that offers none counts as
        // Unknown and is passed over.
        const MajorType major = types.empty() ? MajorType::Unknown : types.front().majortype;
        // Stays true for a stream that is passed over, so leaving one out does not fail the build.
        bool linked = true;
        if (major == MajorType::Video)
            linked = linkThrough(stream, m_pVideoCompressor);
        else if (major == MajorType::Audio && m_pAudioCompressor)
            linked = linkThrough(stream, m_pAudioCompressor);
        else if (major == MajorType::Audio)
            linked = link(stream, m_pMux);
        else {
            qCInfo(platform::LogMedia) << platform::FileNameOf(m_strSourceFile) << stream->Name()
                                       << "left out of the copy: neither video nor audio";
            passedOver.push_back(stream);
        }
        anyLinked = anyLinked || major == MajorType::Video || major == MajorType::Audio;
        // One video or audio stream that cannot be linked fails the whole file, rather than giving
        // a copy without it. The links made so far are undone, which frees the pins for the next
        // file.
        if (!linked) {
            qCInfo(platform::LogMedia)
                << platform::FileNameOf(m_strSourceFile) << stream->Name() << "cannot be linked"
                << (major == MajorType::Video ? "to the video compressor: a second video stream, "
                                                "or a format it cannot take"
                    : m_pAudioCompressor      ? "to the audio compressor"
                                              : "to the AVI mux");
            DisconnectAll();
            return 0;
        }
    }
}

// The order matters: the graph is stopped first, then the window is detached from its events, and
// only then are the pins unlinked, when no data flows through them any more. The filters stay for
// the next start.
void CAviCompWnd::StopCompression() {
    if (!m_bRunning || !m_pGraph)
        return;
    // Stop returns once the streaming thread is joined: the graph has stopped then.
    if (auto control = m_pGraph->QueryMediaControl())
        control->Stop();
    if (m_pEvents)
        m_pEvents->SetNotifyWindow(nullptr, 0, 0);
    DisconnectAll();
    m_llDuration = 0;
    m_bRunning = false;
}

void CAviCompWnd::DisconnectAll() {
    if (!m_pGraph)
        return;
    // The result is not looked at, so a filter whose pins refuse does not keep the others linked.
    for (const auto& filter : m_pGraph->EnumFilters())
        DisconnectFilterPins(filter);
}

int CAviCompWnd::DisconnectFilterPins(const std::shared_ptr<Filter>& pFilter) {
    if (!pFilter)
        return 0;
    for (const auto& pin : pFilter->EnumPins())
        if (!DisconnectPin(pin))
            return 0;
    return 1;
}

// Both ends of a link are disconnected, each by its own call. The peer is fetched first, because
// the pin no longer knows it after the first call. A null or unlinked pin counts as done, so
// DisconnectAll can meet the same link again from the other filter.
int CAviCompWnd::DisconnectPin(const std::shared_ptr<Pin>& pPin) {
    const std::shared_ptr<Pin> peer = pPin ? pPin->ConnectedTo() : nullptr;
    if (!peer)
        return 1;
    if (!m_pGraph->Disconnect(pPin))
        return 0;
    return m_pGraph->Disconnect(peer) ? 1 : 0;
}

void CAviCompWnd::RemoveAllFilters() {
    if (!m_pGraph)
        return;
    // The list is fetched anew after each removal instead of being walked while it changes. The
    // filters held in members live on outside the graph, as those pointers are not reset here.
    for (;;) {
        const auto filters = m_pGraph->EnumFilters();
        if (filters.empty())
            return;
        m_pGraph->RemoveFilter(filters.front());
    }
}
