// The AVI filters as callers get them: the AVI Splitter (reads an AVI file from a File Source and
// offers one output pin per stream) and the AVI Mux (interleaves its inputs into an AVI file for
// a File Writer, and answers how far it has written). Their classes stay inside the engine.
#pragma once

#include "platform/media/Filter.h"

#include <memory>

namespace platform::media {

std::shared_ptr<Filter> MakeAviSplitter();
std::shared_ptr<Filter> MakeAviMux();

} // namespace platform::media
