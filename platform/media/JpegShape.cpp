/*
 * Reads a JPEG's height, width and sampling factors from its header without decoding it, so that
 * pictures can be compared cheaply. ReadJpegShape walks the segments up to the scan and gives
 * nothing if the header is broken or a second picture follows.
 */
#include "platform/media/JpegShape.h"

#include <cstring>

namespace platform::media {

namespace {

bool IsFrameHeader(uint8_t marker) {
    // SOF0 to SOF15, but for DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Whether data holds a start-of-image mark after `from`.
bool HasAnotherPicture(const uint8_t* data, size_t size, size_t from) {
    while (from + 1 < size) {
        const auto* mark = static_cast<const uint8_t*>(std::memchr(data + from, 0xFF, size - from));
        if (!mark)
            return false;
        from = static_cast<size_t>(mark - data) + 1;
        // Inside scan data an FF byte is followed by 00 or a restart mark, so FF D8 there means a
        // new picture.
        if (from < size && data[from] == 0xD8)
            return true;
    }
    return false;
}

} // namespace

std::optional<JpegShape> ReadJpegShape(const uint8_t* data, size_t size) {
    if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return std::nullopt;
    std::optional<JpegShape> shape;
    size_t at = 2;
    while (at + 4 <= size) {
        if (data[at] != 0xFF)
            return std::nullopt;
        const uint8_t marker = data[at + 1];
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        // The length counts its own two bytes but not the marker, hence the step of 2 + length.
        const size_t length = size_t(data[at + 2]) << 8 | data[at + 3];
        if (length < 2 || at + 2 + length > size)
            return std::nullopt;
        const uint8_t* segment = data + at + 4;
        if (IsFrameHeader(marker)) {
            if (shape || length < 8)
                return std::nullopt;
            JpegShape read;
            read.height = segment[1] << 8 | segment[2];
            read.width = segment[3] << 8 | segment[4];
            const int components = segment[5];
            // Three components need a length of at least 17.
            if (length < size_t(8 + 3 * components))
                return std::nullopt;
            for (int c = 0; c < components; ++c)
                read.sampling.push_back(segment[6 + 3 * c + 1]);
            shape = std::move(read);
        }
        if (marker == 0xDA) // the scan: the header ends here
            break;
        at += 2 + length;
    }
    // The search starts at the scan, so a thumbnail inside an earlier segment does not count.
    if (!shape || HasAnotherPicture(data, size, at))
        return std::nullopt;
    return shape;
}

} // namespace platform::media
