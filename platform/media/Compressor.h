// A compressor filter: an FFmpeg encoder behind the friendly name the catalogue lists. Its
// input takes frames in a format the encoder accepts; its output offers the encoded packets
// once the input is connected.
#pragma once

#include "platform/media/Filter.h"
#include "platform/media/MediaInterfaces.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <memory>

struct AVCodec;

namespace platform::media {

using EncoderOptions = QList<QPair<QByteArray, QByteArray>>;

// The encoder name under which a catalogue lists our own Cinepak compressor.
inline constexpr char kOwnCinepakEncoder[] = "ostrel-cinepak";

// Options of ours beside an encoder's, for a video compressor that makes copies for mail:
// "<prefix>box" "1280x720" fits the frames as displayed into the box, never enlarged, and turns
// them upright; "<prefix>max-rate" "30" keeps at most so many frames a second;
// "<prefix>bit-rate" is the bit rate for frames that fill the box, less for smaller ones, and
// never below "<prefix>min-bit-rate".
inline constexpr char kFitOptionPrefix[] = "ostrel-fit-";

// A compressor for the named FFmpeg encoder with these private options (or our own Cinepak
// compressor for kOwnCinepakEncoder), or null when there is no such encoder of the category's
// kind.
std::shared_ptr<Filter> MakeCompressor(const QString& friendlyName, const QByteArray& encoder,
                                       const EncoderOptions& options, MajorType major);

} // namespace platform::media
