// The movie splitter (MP4, MOV, 3GP, Matroska, WebM) through decoding and format conversion,
// to frames of one fixed format.
#include "DecodeGraphFuzz.h"

#include "platform/media/MovieFilters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzing::DecodeThroughGraph(QStringLiteral("input.mp4"),
                                       platform::media::MakeMovieSplitter, data, size);
}
