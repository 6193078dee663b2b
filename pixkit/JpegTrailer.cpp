#include "pixkit/JpegTrailer.h"

#include "pixkit/ExifLocationBlank.h"
#include "pixkit/XmpLocationText.h"

#include <cstdint>

namespace pixkit {

namespace {

constexpr unsigned char kMarker = 0xFF;
constexpr unsigned char kStartOfImage = 0xD8;
constexpr unsigned char kEndOfImage = 0xD9;
constexpr unsigned char kStartOfScan = 0xDA;
constexpr unsigned char kApp1 = 0xE1;
constexpr std::string_view kExifName("Exif\0\0", 6);
constexpr std::string_view kXmpName("http://ns.adobe.com/xap/1.0/\0", 29);

unsigned char At(std::string_view data, std::size_t i) {
    return static_cast<unsigned char>(data[i]);
}

// A marker segment: its marker, where its content starts and where it ends.
struct Segment {
    unsigned char marker = 0;
    std::size_t content = 0;
    std::size_t end = 0;
};

// The segment at `at` (its marker byte pair there), or false when it runs past the data.
bool ReadSegment(std::string_view data, std::size_t at, Segment& segment) {
    if (at + 4 > data.size() || At(data, at) != kMarker)
        return false;
    segment.marker = At(data, at + 1);
    const std::size_t length = std::size_t{At(data, at + 2)} << 8 | At(data, at + 3);
    if (length < 2 || at + 2 + length > data.size())
        return false;
    segment.content = at + 4;
    segment.end = at + 2 + length;
    return true;
}

// Past the coded data that follows a start of scan: up to the next marker that is neither a
// stuffed byte nor a restart.
std::size_t PastCodedData(std::string_view data, std::size_t at) {
    while (at + 1 < data.size()) {
        if (At(data, at) == kMarker) {
            const unsigned char next = At(data, at + 1);
            if (next != 0 && !(next >= 0xD0 && next <= 0xD7))
                return at;
        }
        ++at;
    }
    return data.size();
}

// Where the JPEG that starts at `start` ends; the data's end when it cannot be followed.
std::size_t PictureEnd(std::string_view data, std::size_t start) {
    std::size_t at = start + 2;
    while (at + 1 < data.size()) {
        if (At(data, at) != kMarker)
            return data.size();
        if (At(data, at + 1) == kMarker) { // fill bytes before a marker
            ++at;
            continue;
        }
        if (At(data, at + 1) == kEndOfImage)
            return at + 2;
        Segment segment;
        if (!ReadSegment(data, at, segment))
            return data.size();
        at = segment.marker == kStartOfScan ? PastCodedData(data, segment.end) : segment.end;
    }
    return data.size();
}

bool IsStartOfJpeg(std::string_view data, std::size_t at) {
    return at + 3 <= data.size() && At(data, at) == kMarker && At(data, at + 1) == kStartOfImage &&
           At(data, at + 2) == kMarker;
}

// The location of the JPEG at `start` blanked in its EXIF and XMP segments.
bool BlankOne(std::string& jpeg, std::size_t start) {
    std::size_t at = start + 2;
    while (at + 1 < jpeg.size()) {
        if (At(jpeg, at) == kMarker && At(jpeg, at + 1) == kMarker) {
            ++at;
            continue;
        }
        Segment segment;
        if (!ReadSegment(jpeg, at, segment))
            return false;
        if (segment.marker == kStartOfScan)
            return true; // the metadata comes before the first scan
        const std::string_view content(jpeg.data() + segment.content,
                                       segment.end - segment.content);
        if (segment.marker == kApp1 && content.starts_with(kExifName)) {
            auto* block =
                reinterpret_cast<unsigned char*>(jpeg.data()) + segment.content + kExifName.size();
            if (!BlankExifLocation(block, content.size() - kExifName.size()))
                return false;
        } else if (segment.marker == kApp1 && content.starts_with(kXmpName)) {
            const std::size_t packet = segment.content + kXmpName.size();
            const std::size_t length = segment.end - packet;
            jpeg.replace(packet, length, XmpLocationBlanked(jpeg.substr(packet, length)));
        }
        at = segment.end;
    }
    return false;
}

} // namespace

std::size_t JpegPictureEnd(std::string_view jpeg) {
    return IsStartOfJpeg(jpeg, 0) ? PictureEnd(jpeg, 0) : jpeg.size();
}

std::vector<std::size_t> TrailingJpegs(std::string_view jpeg) {
    std::vector<std::size_t> starts;
    std::size_t at = JpegPictureEnd(jpeg);
    while (at < jpeg.size()) {
        const std::size_t next = jpeg.find(static_cast<char>(kMarker), at);
        if (next == std::string_view::npos)
            break;
        if (!IsStartOfJpeg(jpeg, next)) {
            at = next + 1;
            continue;
        }
        starts.push_back(next);
        at = std::max(PictureEnd(jpeg, next), next + 3);
    }
    return starts;
}

bool BlankTrailingLocation(std::string& jpeg) {
    for (const std::size_t start : TrailingJpegs(jpeg))
        if (!BlankOne(jpeg, start))
            return false;
    return true;
}

} // namespace pixkit
