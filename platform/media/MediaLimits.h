// What a file may ask of the engine. A video sent by mail needs no more than this; a file that
// declares more (or whose frames turn out larger) is refused as a failed file, never decoded
// at any cost its header asks for.
#pragma once

#include <cstdint>

namespace platform::media::limits {

inline constexpr int kMaxStreams = 32;
// Width and height of a frame, and its area: full HD at most (a picture of 4096 pixels across
// is taken when it is narrow enough). One frame's work is bounded by it, and so the wait when
// a run is stopped in the middle of a frame.
inline constexpr int kMaxDimension = 4096;
inline constexpr int64_t kMaxPixels = 1920LL * 1088;
// Frame area times frame rate: full HD at 60 frames a second.
inline constexpr int64_t kMaxPixelsPerSecond = kMaxPixels * 60;
// Phones film in 4K: a movie of today's containers may hold frames up to DCI 4K, at up to 60
// frames a second. Its copy is made far smaller; the work of one frame stays bounded by this.
inline constexpr int64_t kMaxMoviePixels = 4096LL * 2304;
inline constexpr int64_t kMaxMoviePixelsPerSecond = kMaxMoviePixels * 60;
// Boxes or elements walked in a movie file's structure before libavformat reads it: enough for
// an hour of a fragmented or live-recorded file.
inline constexpr int kMaxMovieBoxes = 1'000'000;
// Sample rates of audio streams. Below a few kHz a stream turns a few samples into long
// stretches of resampled audio.
inline constexpr int kMinSampleRate = 4000;
inline constexpr int kMaxSampleRate = 384000;
inline constexpr int kMaxChannels = 64;
// Chunks walked in a file's header before libavformat reads it.
inline constexpr int kMaxHeaderChunks = 10000;

} // namespace platform::media::limits
