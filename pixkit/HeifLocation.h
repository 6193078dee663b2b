#pragma once
// Location taken out of a HEIF file (HEIC, AVIF) where it lies: no box moves, no coded picture
// is touched.

#include <optional>
#include <string>
#include <string_view>

namespace pixkit {

// The file with its EXIF item's location blanked (see BlankExifLocation) and its XMP item's
// location properties overwritten by spaces; every byte else as it was. Empty when its boxes
// or items cannot be followed (an item in pieces, or built from others, is not followed).
std::optional<std::string> HeifWithoutLocation(std::string_view file);

// Whether the file's EXIF or XMP item tells a location: blanking it would change it. False for
// a file whose boxes cannot be followed.
bool HeifCarriesLocation(std::string_view file);

} // namespace pixkit
