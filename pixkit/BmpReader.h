#pragma once

#include <optional>
#include <string>
#include <vips/vips8>

namespace pixkit {

// A Windows bitmap opened from its headers alone, as a three-band 8-bit sRGB picture whose
// pixels are read from the file only when they are needed. Uncompressed rows are read where
// they lie; run-length coded data is decoded from the nearest of a few thousand positions noted
// in one pass over it. Memory stays a few rows whatever the size, and nothing is written
// anywhere. Empty when the headers are damaged, name a layout this reader does not know, claim
// more than maxPixels, or promise more uncompressed rows than the file holds. Coded data that
// ends before its end-of-bitmap mark makes computing the pixels fail, never a black picture.
std::optional<vips::VImage> OpenBmp(const std::string& path, int64_t maxPixels);

// Whether the bitmap's run-length coded data reaches its end-of-bitmap mark or its last row
// (one pass over the data, no pixels decoded); true for uncompressed rows, which OpenBmp checks.
bool BmpDataComplete(const std::string& path);

} // namespace pixkit
