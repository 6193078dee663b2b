#pragma once
// What a picture says about itself beside its pixels, taken out of a picture about to be saved.

#include <vips/vips8>

namespace pixkit {

// The picture with none of its metadata left: no EXIF (date, camera, location, thumbnail), no XMP,
// IPTC or Photoshop block, no text comments. Its colour profile stays, as it says how the pixels
// are to be read, and so do its resolution and the rest of its header.
vips::VImage WithoutMetadata(const vips::VImage& image);

} // namespace pixkit
