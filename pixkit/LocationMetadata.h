#pragma once
// Where a picture was taken, as its metadata tells it, taken out of a picture about to be saved.

#include <string>
#include <vips/vips8>

namespace pixkit {

// The XMP packet without its location properties: every exif GPS property, and the place names
// of the IPTC and Photoshop schemas (city, state, country, location shown or created). Either
// form a property takes is removed: an attribute of its description or an element, however
// nested. Everything else of the packet is kept as it stands.
std::string XmpWithoutLocation(const std::string& xmp);

// The picture with no location left in its metadata: the EXIF GPS fields are dropped (the saver
// rebuilds the EXIF block from the fields that remain, so the GPS directory goes with them) and
// the XMP packet loses its location properties. Date, camera, orientation and the rest stay.
vips::VImage WithoutLocation(const vips::VImage& image);

} // namespace pixkit
