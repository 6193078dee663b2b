// The decode-graph fuzz body that the splitter targets share: the input is written to a scratch
// file, opened by the given splitter, and every audio or video stream it offers is decoded and
// converted to one fixed format in a running graph.
#pragma once

#include "platform/media/Filter.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace fuzzing {

using SplitterFactory = std::shared_ptr<platform::media::Filter> (*)();

// Runs one input; aborts on a frame of another format than the connection settled, or on a run
// that ends with no event. Answers 0, as libFuzzer expects.
int DecodeThroughGraph(const QString& scratchName, SplitterFactory makeSplitter,
                       const uint8_t* data, size_t size);

} // namespace fuzzing
