#pragma once
// Opening a picture file: which decoder may read it, and its header.

#include <cstdint>
#include <optional>
#include <string>
#include <vips/vips8>

namespace pixkit {

// Pictures beyond this many pixels are refused from their header alone: decoding one would take
// memory and time no attachment is worth.
inline constexpr int64_t kMaxPicturePixels = 200'000'000;

// The picture's header, read without decoding pixels (they are read when first needed, in
// order). Empty when the path is not a regular file, its content is no picture format the
// library reads, the header is damaged, or it claims more than kMaxPicturePixels.
std::optional<vips::VImage> OpenPictureHeader(const std::string& path);

// The size of a picture as it is displayed: an orientation that turns it by a quarter swaps
// width and height.
void DisplayedSize(const vips::VImage& image, int& width, int& height);

} // namespace pixkit
