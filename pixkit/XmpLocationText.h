#pragma once
// Location properties blanked in an XMP packet's text, where it lies in a file that cannot be
// rewritten around it.

#include <string>

namespace pixkit {

// The packet with every location property (any exif GPS property, the place names of the IPTC
// and Photoshop schemas: city, state, country, location, location shown or created) overwritten
// by spaces: an attribute of its description or an element with its content, however nested.
// The packet keeps its length and everything else stands where it stood, so it still reads as
// the same XML less those properties.
std::string XmpLocationBlanked(const std::string& xmp);

} // namespace pixkit
