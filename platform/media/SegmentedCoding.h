// What a video compressor offers a splitter that has its stream coded in stretches side by
// side, each from a keyframe by a copy of the compressor fed from a reading of the file of its
// own: the copies, the stream description every copy must code to, and a way out for the
// copies' packets, which go on through this compressor's output as its own.
#pragma once

#include "platform/media/MediaTypes.h"

#include <memory>

struct AVPacket;

namespace platform::media {

class Filter;

class SegmentedCoding {
public:
    virtual ~SegmentedCoding() = default;
    // A fresh compressor that codes as this one does: the same encoder, options, fit and
    // quality.
    virtual std::shared_ptr<Filter> MakeCopy() const = 0;
    // What this compressor's output declared to the filter behind it (its codec parameters,
    // extradata included, and time base): a copy's packets go out only when it declares the
    // same.
    virtual MediaType CodedType() const = 0;
    // A packet a copy coded, out through this compressor's output (the graph's thread).
    virtual bool DeliverCoded(AVPacket* packet) = 0;
};

} // namespace platform::media
