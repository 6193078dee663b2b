#pragma once
// Where a picture was taken, as its metadata tells it: found in an encoded picture, and taken
// out of one without touching its pixels.

#include "pixkit/PictureFile.h"

#include <optional>
#include <string>
#include <string_view>

namespace pixkit {

// Whether the metadata of the encoded picture (a JPEG, PNG, TIFF, WebP or HEIF file's bytes)
// tells where it was taken: an EXIF GPS field (of the picture's own directories or of its
// thumbnail's), an IPTC-IIM place (city, sub-location, province or state, country, location)
// or an XMP location property (exif GPS, photoshop and IPTC place names, location shown or
// created). An XMP packet that cannot be read counts as one that may tell it.
bool CarriesLocation(std::string_view encoded, PictureFormat format);
// The same for the picture file at path, of which only the metadata's parts are read.
bool FileCarriesLocation(const std::string& path, PictureFormat format);

// The encoded picture with no location left in its metadata, its pixel data byte for byte as it
// was. The EXIF thumbnail goes too (it is a picture with metadata of its own), and so do maker
// notes (some cameras keep coordinates there); date, camera, orientation, colour profile and
// the rest stay. Empty when the metadata cannot be rewritten, or still tells a location after.
std::optional<std::string> WithoutLocation(std::string_view encoded, PictureFormat format);

} // namespace pixkit
