#pragma once

#include <string>
#include <vips/vips8>

namespace pixkit {

// Writes the picture as a 24-bit Windows bitmap (bottom-up rows, BITMAPV5HEADER), carrying its
// colour profile when it has one. Transparency is flattened onto white. Pixels are computed
// strip by strip, so memory stays small whatever the size. False when the file cannot be
// written (writeError is then the errno of the step that failed: open, write or close) or the
// picture cannot be computed (writeError 0).
bool WriteBmp(const vips::VImage& image, const std::string& path, int& writeError);

// The bytes WriteBmp would write for the picture, without computing its pixels; -1 when it
// would write none (too large for the format).
long long BmpFileSize(const vips::VImage& image);

} // namespace pixkit
