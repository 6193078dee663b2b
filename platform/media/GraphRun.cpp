/*
 * Picks an unconnected pin for linking, and drives a graph synchronously by starting it, polling
 * its event queue and stopping it on every return path.
 */
#include "platform/media/GraphRun.h"

#include "platform/media/FilterGraph.h"

namespace platform::media {

namespace {

// How often a waiting run looks whether it was cancelled.
constexpr int kCancelPollMs = 20;

} // namespace

std::shared_ptr<Pin> FirstFreePin(const std::shared_ptr<Filter>& filter, PinDirection direction) {
    for (const auto& pin : filter->EnumPins())
        if (pin->QueryDirection() == direction && !pin->IsConnected())
            return pin;
    return nullptr;
}

RunEnd RunToEnd(FilterGraph& graph, const std::atomic<bool>* cancel) {
    const auto control = graph.QueryMediaControl();
    const auto events = graph.QueryMediaEvents();
    if (!control->Run()) {
        control->Stop();
        return RunEnd::Failed;
    }
    for (;;) {
        // Checked before the queue, so a cancel wins over a completion already waiting there.
        if (cancel && cancel->load()) {
            control->Stop();
            return RunEnd::Cancelled;
        }
        long code = 0;
        qintptr param1 = 0;
        qintptr param2 = 0;
        if (!events->GetEvent(&code, &param1, &param2, kCancelPollMs))
            continue;
        control->Stop();
        // The first event taken ends the run, whatever its code; EC_USERABORT gives Failed, since
        // Cancelled comes only from the flag.
        return code == EC_COMPLETE ? RunEnd::Complete : RunEnd::Failed;
    }
}

} // namespace platform::media
