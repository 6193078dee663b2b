// The filter graph: holds filters, connects their pins (placing a decoder and a format
// converter between pins that take different formats), runs the stream on a thread of its own
// and queues the events of a run.
#pragma once

#include "platform/media/Filter.h"
#include "platform/media/MediaEventQueue.h"
#include "platform/media/MediaInterfaces.h"

#include <QString>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace platform::media {

class FilterGraph : public std::enable_shared_from_this<FilterGraph>,
                    private MediaControl,
                    private MediaEvents {
public:
    static std::shared_ptr<FilterGraph> Create();
    ~FilterGraph() override;
    FilterGraph(const FilterGraph&) = delete;
    FilterGraph& operator=(const FilterGraph&) = delete;

    // A filter joins one graph at a time; adding one the graph holds already fails. Filters
    // can be added and removed only while the graph is stopped.
    bool AddFilter(const std::shared_ptr<Filter>& filter, const QString& name = {});
    // Disconnects both ends of every pin of the filter and takes it out of the graph.
    bool RemoveFilter(const std::shared_ptr<Filter>& filter);
    // The graph's filters in the order they were added (a snapshot).
    std::vector<std::shared_ptr<Filter>> EnumFilters() const;

    // Connects an output pin to an input pin, directly when the input takes a type the output
    // offers, otherwise through a decoder and, when needed, a format converter that the graph
    // adds itself. Those helpers leave the graph again once they are fully disconnected.
    bool Connect(const std::shared_ptr<Pin>& output, const std::shared_ptr<Pin>& input);
    // Connects two pins directly with the first offered type the input takes.
    bool ConnectDirect(const std::shared_ptr<Pin>& output, const std::shared_ptr<Pin>& input);
    // Breaks the connection at this end only; the other end is disconnected by its own call.
    // A pin that is not connected answers true.
    bool Disconnect(const std::shared_ptr<Pin>& pin);

    std::shared_ptr<MediaControl> QueryMediaControl();
    std::shared_ptr<MediaEvents> QueryMediaEvents();

    bool IsStopped() const { return m_state.load() == FilterState::Stopped; }
    // The stop request of the current run, for a filter that waits on the streaming thread
    // (read it only there).
    std::stop_token StreamingStopToken() const { return m_streamingStop; }

private:
    friend class Filter;
    FilterGraph() = default;

    struct Entry {
        std::shared_ptr<Filter> filter;
        QString name;
        bool bInserted = false; // placed by Connect, removed when it is fully disconnected
    };

    bool Contains(const Filter& filter) const;
    bool ConnectThrough(const std::shared_ptr<Pin>& output, const std::shared_ptr<Pin>& input);
    bool AddInserted(const std::shared_ptr<Filter>& filter);
    void RemoveUnusedInserted();
    static void BreakBothEnds(Pin& pin);
    void RendererFinished(Filter& renderer);
    void StreamingThread(std::stop_token token, std::vector<std::shared_ptr<Filter>> sources);

    // MediaControl
    bool Run() override;
    bool Stop() override;
    bool GetState(int timeoutMs, FilterState* state) override;
    // MediaEvents
    bool SetNotifyWindow(QObject* target, int message, qintptr instance) override;
    bool GetEvent(long* code, qintptr* param1, qintptr* param2, int timeoutMs) override;
    bool FreeEventParams(long code, qintptr param1, qintptr param2) override;

    std::vector<Entry> m_filters;
    std::atomic<FilterState> m_state{FilterState::Stopped};
    std::atomic<int> m_nRenderersLeft{0};
    bool m_bAnyRenderer = false; // set before the streaming thread starts
    MediaEventQueue m_events;
    std::jthread m_thread;
    std::stop_token m_streamingStop; // written and read on the streaming thread only
};

} // namespace platform::media
