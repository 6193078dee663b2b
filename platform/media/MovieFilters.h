// The filters for today's movie files as callers get them: the Movie Splitter (reads MP4, MOV,
// 3GP, Matroska and WebM files from a File Source and offers one output pin per stream) and the
// MP4 Mux (writes its inputs as an MP4 file, index first, for a File Writer, and answers how far
// it has written). Their classes stay inside the engine.
#pragma once

#include "platform/media/Filter.h"

#include <memory>

namespace platform::media {

std::shared_ptr<Filter> MakeMovieSplitter();
std::shared_ptr<Filter> MakeMp4Mux();

} // namespace platform::media
