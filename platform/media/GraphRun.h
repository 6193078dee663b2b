// Graphs the engine builds and runs itself, for work that needs the outcome before it goes on
// (a trial, a stretch coded beside others): pins to link, and a run to its end on the calling
// thread.
#pragma once

#include "platform/media/MediaTypes.h"

#include <atomic>
#include <memory>

namespace platform::media {

class Filter;
class FilterGraph;
class Pin;

// The filter's first pin of that direction not yet connected, or null.
std::shared_ptr<Pin> FirstFreePin(const std::shared_ptr<Filter>& filter, PinDirection direction);

enum class RunEnd { Complete, Failed, Cancelled };

// Runs the graph, waits for the event that ends the run (looking every few milliseconds
// whether cancel was set) and stops it.
RunEnd RunToEnd(FilterGraph& graph, const std::atomic<bool>* cancel);

} // namespace platform::media
