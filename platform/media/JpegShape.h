// The shape a JPEG picture declares in its frame header: size and the sampling of each
// component. Read from the markers before the first scan, without decoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform::media {

struct JpegShape {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> sampling; // each component's sampling factors, in order
    bool operator==(const JpegShape&) const = default;
};

// The shape of the one picture in data; none when data is no single whole-looking JPEG (no start
// mark, no frame header before the scan, or a second picture in the same data).
std::optional<JpegShape> ReadJpegShape(const uint8_t* data, size_t size);

} // namespace platform::media
