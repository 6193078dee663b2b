#pragma once
// Pictures a JPEG file carries after its own: cameras and phones append further JPEGs (a second
// view, a depth or gain map, a large preview, listed in an MPF index), each with metadata of
// its own that no reader of the first picture's metadata sees.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pixkit {

// Where the JPEG's own picture ends, after its end marker; the file's size when it has none.
std::size_t JpegPictureEnd(std::string_view jpeg);

// Where each JPEG begins that lies after the file's own picture.
std::vector<std::size_t> TrailingJpegs(std::string_view jpeg);

// Blanks the location of every trailing JPEG where it lies, so that no offset of an index
// changes: the GPS directories of its EXIF block (see BlankExifLocation) and the location
// properties of its XMP packet. False when a trailing JPEG's segments cannot be followed (what
// looked like one may be no JPEG at all).
bool BlankTrailingLocation(std::string& jpeg);

} // namespace pixkit
