// The AVI splitter through decoding and format conversion, to frames of one fixed format.
#include "DecodeGraphFuzz.h"

#include "platform/media/AviFilters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzing::DecodeThroughGraph(QStringLiteral("input.avi"),
                                       platform::media::MakeAviSplitter, data, size);
}
