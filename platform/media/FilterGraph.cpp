/*
 * Links filters pin to pin and runs them. Changes to filters and links are refused unless the
 * graph is stopped. Run prepares the filters on the caller's thread and then starts
 * StreamingThread, which drives the push sources one after another; renderers count down
 * m_nRenderersLeft as they finish, and the outcome is queued in m_events. The end of the stream
 * does not change the state: Stop is still needed to join the thread and release the filters.
 */
#include "platform/media/FilterGraph.h"

#include "platform/base/Diagnostics.h"
#include "platform/media/Decoder.h"
#include "platform/media/Ffmpeg.h"
#include "platform/media/FormatConverter.h"

#include <algorithm>
#include <system_error>

namespace platform::media {

std::shared_ptr<FilterGraph> FilterGraph::Create() {
    // The constructor is private, which rules out make_shared. The graph must be owned by a
    // shared_ptr for the Query methods to work.
    return std::shared_ptr<FilterGraph>(new FilterGraph());
}

FilterGraph::~FilterGraph() {
    // Joins the streaming thread before the filters and links it uses are taken apart.
    Stop();
    m_events.SetNotify(nullptr, 0, 0);
    for (auto& entry : m_filters) {
        for (auto& pin : entry.filter->EnumPins())
            BreakBothEnds(*pin);
        // Others may hold the filter beyond the graph's life, so it must not keep a pointer to it.
        entry.filter->m_pGraph = nullptr;
    }
}

bool FilterGraph::Contains(const Filter& filter) const {
    return std::any_of(m_filters.begin(), m_filters.end(),
                       [&](const Entry& e) { return e.filter.get() == &filter; });
}

bool FilterGraph::AddFilter(const std::shared_ptr<Filter>& filter, const QString& name) {
    if (!filter || filter->m_pGraph || !IsStopped())
        return false;
    filter->m_pGraph = this;
    m_filters.push_back(Entry{filter, name.isEmpty() ? filter->Name() : name, false});
    return true;
}

bool FilterGraph::AddInserted(const std::shared_ptr<Filter>& filter) {
    if (!AddFilter(filter))
        return false;
    // AddFilter has just appended the entry, so the last one is the helper.
    m_filters.back().bInserted = true;
    return true;
}

bool FilterGraph::RemoveFilter(const std::shared_ptr<Filter>& filter) {
    if (!filter || !IsStopped())
        return false;
    if (!Contains(*filter))
        return false;
    // Breaking a connection may let helper filters go, which changes the list: find the entry
    // only afterwards.
    for (auto& pin : filter->EnumPins())
        BreakBothEnds(*pin);
    auto it = std::find_if(m_filters.begin(), m_filters.end(),
                           [&](const Entry& e) { return e.filter == filter; });
    filter->m_pGraph = nullptr;
    if (it != m_filters.end()) // else it was a helper, already let go
        m_filters.erase(it);
    // Helpers that linked only to the removed filter are now idle and leave with it.
    RemoveUnusedInserted();
    return true;
}

std::vector<std::shared_ptr<Filter>> FilterGraph::EnumFilters() const {
    std::vector<std::shared_ptr<Filter>> filters;
    filters.reserve(m_filters.size());
    for (const auto& entry : m_filters)
        filters.push_back(entry.filter);
    return filters;
}

void FilterGraph::BreakBothEnds(Pin& pin) {
    Pin* peer = pin.m_pPeer;
    if (!peer)
        return;
    // The link is cleared before the owner is told, while the media type is still readable during
    // the call and reset after it.
    pin.m_pPeer = nullptr;
    pin.m_owner.OnDisconnect(pin);
    pin.m_mediaType = MediaType{};
    // The peer may already have been disconnected by its own call, or linked to another pin; then
    // it is left as it is.
    if (peer->m_pPeer == &pin) {
        peer->m_pPeer = nullptr;
        peer->m_owner.OnDisconnect(*peer);
        peer->m_mediaType = MediaType{};
    }
}

bool FilterGraph::ConnectDirect(const std::shared_ptr<Pin>& output,
                                const std::shared_ptr<Pin>& input) {
    if (!output || !input || !IsStopped() || output->QueryDirection() != PinDirection::Output ||
        input->QueryDirection() != PinDirection::Input || output->IsConnected() ||
        input->IsConnected() || !Contains(output->Owner()) || !Contains(input->Owner()) ||
        &output->Owner() == &input->Owner())
        return false;
    // Only the first type the input accepts is tried. If either filter then refuses in OnConnect,
    // the whole attempt fails without going on to later types.
    for (const MediaType& type : output->EnumMediaTypes()) {
        if (!input->QueryAccept(type))
            continue;
        // Both ends are filled in before either OnConnect, so each filter sees the complete link
        // and its type.
        output->m_pPeer = input.get();
        output->m_mediaType = type;
        input->m_pPeer = output.get();
        input->m_mediaType = type;
        if (output->m_owner.OnConnect(*output, type)) {
            if (input->m_owner.OnConnect(*input, type))
                return true;
            // The output had agreed already and must undo it; the input refused, so it gets no
            // OnDisconnect.
            output->m_owner.OnDisconnect(*output);
        }
        output->m_pPeer = nullptr;
        input->m_pPeer = nullptr;
        output->m_mediaType = input->m_mediaType = MediaType{};
        return false;
    }
    return false;
}

bool FilterGraph::Connect(const std::shared_ptr<Pin>& output, const std::shared_ptr<Pin>& input) {
    return ConnectDirect(output, input) || ConnectThrough(output, input);
}

bool FilterGraph::ConnectThrough(const std::shared_ptr<Pin>& output,
                                 const std::shared_ptr<Pin>& input) {
    if (!output || !input || !IsStopped() || output->IsConnected() || input->IsConnected())
        return false;
    // The first offered type alone decides: it must be compressed, and it selects the decoder.
    const std::vector<MediaType> offered = output->EnumMediaTypes();
    if (offered.empty() || offered.front().subtype != Subtype::Compressed)
        return false;
    std::shared_ptr<Filter> decoder = MakeDecoder(offered.front());
    if (!decoder || !AddInserted(decoder)) {
        qCInfo(platform::LogMedia) << "no link from" << output->Owner().Name() << ": no decoder for"
                                   << avcodec_get_name(AVCodecID(offered.front().codec));
        return false;
    }
    // Relies on helpers listing their input pin first and their output pin second; at() throws if
    // one is absent.
    const auto decoderPins = decoder->EnumPins();
    const auto& decoderIn = decoderPins.at(0);
    const auto& decoderOut = decoderPins.at(1);
    if (ConnectDirect(output, decoderIn)) {
        if (ConnectDirect(decoderOut, input))
            return true;
        // Asked only after the decoder's input is linked. The input pin then proposes a target
        // based on the first decoded type, and the converter is made for that target.
        const std::vector<MediaType> decoded = decoderOut->EnumMediaTypes();
        MediaType target;
        if (!decoded.empty() && input->ProposeType(decoded.front(), &target)) {
            std::shared_ptr<Filter> converter = MakeConverter(target);
            if (converter && AddInserted(converter)) {
                const auto converterPins = converter->EnumPins();
                if (ConnectDirect(decoderOut, converterPins.at(0)) &&
                    ConnectDirect(converterPins.at(1), input))
                    return true;
                // Breaks whatever links the converter got. The decoder stays for now, as its input
                // is still linked to the output pin.
                RemoveFilter(converter);
            }
        }
        qCInfo(platform::LogMedia)
            << "no link from" << avcodec_get_name(AVCodecID(offered.front().codec)) << "to"
            << input->Owner().Name() << ": it takes no decoded format and no converter fits";
    }
    // Also frees the output pin, so a failed attempt leaves both pins unconnected and no helper in
    // the graph.
    RemoveFilter(decoder);
    return false;
}

bool FilterGraph::Disconnect(const std::shared_ptr<Pin>& pin) {
    if (!pin || !IsStopped() || !Contains(pin->Owner()))
        return false;
    if (!pin->m_pPeer)
        return true;
    // The peer keeps its pointer to this pin until it is disconnected itself. For a source, a
    // helper decoder and a writer that makes four calls, one for each pin, before the decoder is
    // let go.
    pin->m_pPeer = nullptr;
    pin->m_owner.OnDisconnect(*pin);
    pin->m_mediaType = MediaType{};
    RemoveUnusedInserted();
    return true;
}

void FilterGraph::RemoveUnusedInserted() {
    // Needed because of one-sided links: a helper whose own pins are all clear may still be the
    // peer of another filter's pin, and removing it would leave that pin dangling.
    auto referenced = [this](const Filter& filter) {
        for (const auto& entry : m_filters)
            for (const auto& pin : entry.filter->EnumPins())
                if (pin->m_pPeer && &pin->m_pPeer->m_owner == &filter)
                    return true;
        return false;
    };
    // Erasing invalidates the iterator, so the scan starts over after each removal and ends with a
    // pass that removes nothing.
    for (bool removed = true; removed;) {
        removed = false;
        for (auto it = m_filters.begin(); it != m_filters.end(); ++it) {
            if (!it->bInserted)
                continue;
            const auto pins = it->filter->EnumPins();
            const bool connected =
                std::any_of(pins.begin(), pins.end(), [](const auto& p) { return p->m_pPeer; });
            if (connected || referenced(*it->filter))
                continue;
            it->filter->m_pGraph = nullptr;
            m_filters.erase(it);
            removed = true;
            break;
        }
    }
}

std::shared_ptr<MediaControl> FilterGraph::QueryMediaControl() {
    // Shares ownership of the graph, so the graph lives as long as the interface is held. The cast
    // works only in here, as the base is private.
    return std::shared_ptr<MediaControl>(shared_from_this(), static_cast<MediaControl*>(this));
}

std::shared_ptr<MediaEvents> FilterGraph::QueryMediaEvents() {
    return std::shared_ptr<MediaEvents>(shared_from_this(), static_cast<MediaEvents*>(this));
}

bool FilterGraph::Run() {
    // This also holds after a stream has ended by itself: without a Stop in between, nothing is
    // run again.
    if (m_state.load() == FilterState::Running)
        return true;
    // Events left from an earlier run must not end this one.
    m_events.Clear();
    const std::vector<std::shared_ptr<Filter>> filters = EnumFilters();
    for (size_t i = 0; i < filters.size(); ++i) {
        if (!filters[i]->Prepare()) {
            // The filter that failed is released as well, since it may have got halfway. If the
            // third of four fails, the first three are released and the fourth, never prepared, is
            // left alone.
            for (size_t j = 0; j <= i; ++j)
                filters[j]->Release();
            m_events.Queue(EC_ERRORABORT);
            return false;
        }
    }
    int renderers = 0;
    std::vector<std::shared_ptr<Filter>> sources;
    for (const auto& filter : filters) {
        const auto pins = filter->EnumPins();
        const bool connected =
            std::any_of(pins.begin(), pins.end(), [](const auto& p) { return p->IsConnected(); });
        // An unconnected renderer would never report and would keep the run from completing, so it
        // is not counted.
        if (filter->IsRenderer() && connected)
            ++renderers;
        if (filter->IsPushSource() && connected)
            sources.push_back(filter);
    }
    // The count and the state are set before the thread exists, because a short stream could
    // finish before Run returns.
    m_nRenderersLeft.store(renderers);
    m_bAnyRenderer = renderers > 0;
    m_state.store(FilterState::Running);
    try {
        m_thread = std::jthread(
            [this](std::stop_token token, std::vector<std::shared_ptr<Filter>> list) {
                StreamingThread(token, std::move(list));
            },
            std::move(sources));
    } catch (const std::system_error& error) {
        // No thread to stream on (the system refused it): the run fails as a run does.
        qCInfo(platform::LogMedia)
            << "graph not run: its streaming thread could not start:" << error.what();
        m_state.store(FilterState::Stopped);
        for (const auto& filter : filters)
            filter->Release();
        m_events.Queue(EC_ERRORABORT);
        return false;
    }
    return true;
}

void FilterGraph::StreamingThread(std::stop_token token,
                                  std::vector<std::shared_ptr<Filter>> sources) {
    m_streamingStop = token;
    for (const auto& source : sources) {
        // A false answer after a stop request is not an error, so no event is queued for it.
        if (!source->Stream(token)) {
            if (!token.stop_requested())
                m_events.Queue(EC_ERRORABORT);
            return;
        }
        if (token.stop_requested())
            return;
    }
    // Every source has delivered its whole stream, and the stream flows synchronously: a
    // renderer that has not reached its end by now never will (nothing was linked to it, or
    // nothing could feed it). The run has failed rather than wait for ever.
    if (sources.empty() || m_nRenderersLeft.load() > 0 || !m_bAnyRenderer)
        m_events.Queue(EC_ERRORABORT);
}

void FilterGraph::RendererFinished(Filter&) {
    // fetch_sub returns the value before the subtraction: with two renderers the first sees 2 and
    // the second sees 1, which queues the completion. A renderer must therefore report only once a
    // run.
    if (m_nRenderersLeft.fetch_sub(1) == 1)
        m_events.Queue(EC_COMPLETE);
}

bool FilterGraph::Stop() {
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id())
            return false; // a filter cannot stop the graph it is streaming in
        // This only asks; join then waits until the current source notices and returns from
        // Stream.
        m_thread.request_stop();
        m_thread.join();
    }
    // Release comes after the join, so no filter loses its resources while packets still flow. A
    // graph that was already stopped does not release its filters again.
    if (m_state.exchange(FilterState::Stopped) == FilterState::Stopped)
        return true;
    for (const auto& filter : EnumFilters())
        filter->Release();
    return true;
}

// The timeout is not used; the answer is the state at this moment.
bool FilterGraph::GetState(int, FilterState* state) {
    if (!state)
        return false;
    *state = m_state.load();
    return true;
}

bool FilterGraph::SetNotifyWindow(QObject* target, int message, qintptr instance) {
    m_events.SetNotify(target, message, instance);
    return true;
}

bool FilterGraph::GetEvent(long* code, qintptr* param1, qintptr* param2, int timeoutMs) {
    return m_events.Take(code, param1, param2, timeoutMs);
}

// The events queued by the graph carry a code alone, so there is nothing to free.
bool FilterGraph::FreeEventParams(long, qintptr, qintptr) {
    return true;
}

} // namespace platform::media
