#pragma once
// Opening a picture file: which decoder may read it, its header, and its pixels.

#include <cstdint>
#include <optional>
#include <string>
#include <vips/vips8>

namespace pixkit {

// Pictures beyond this many pixels are refused from their header alone: decoding one would take
// memory and time no attachment is worth.
inline constexpr int64_t kMaxPicturePixels = 200'000'000;

// A JPEG may claim up to this many pixels: its decoder can read it at 1/2, 1/4 or 1/8 of its size,
// which keeps the pixels decoded within kMaxPicturePixels, and reads its coded data once.
inline constexpr int64_t kMaxShrunkJpegPixels = 1'000'000'000;

// The decoders a file may ever be offered, chosen from its first bytes, never from its name.
enum class PictureFormat { None, Jpeg, Png, Tiff, Bmp, Webp, Gif, Heif };

// Why a file gives no picture.
enum class PictureFailure {
    None,
    NoPicture,    // no picture format the library reads, or a damaged one
    TooLarge,     // more pixels or metadata than the library decodes, or a side past its decoder's
    TooManyParts, // made of more parts than its decoder goes through in good time
};

struct PictureHeader {
    vips::VImage image;
    PictureFormat format = PictureFormat::None;
    // The least a JPEG beyond kMaxPicturePixels must be shrunk by while it is decoded; 1 for
    // every other picture.
    int minimumShrink = 1;
};

// The picture's header, read without decoding pixels (they are read when first needed, in
// order). Empty when the path is not a regular file, its content is no picture format the
// library reads, the header is damaged, or it asks more than the limits above; failure then
// says why.
std::optional<PictureHeader> OpenPictureHeader(const std::string& path, PictureFailure& failure);

// The picture through the decoder of its format; a JPEG or WebP is decoded at 1/shrink of its
// size (1, 2, 4 or 8), which holds a fraction of a full decode's pixels (a WebP's decoder mixes
// each block of pixels into the smaller picture as it decodes them). Pixel data that is cut short
// or damaged makes computing the pixels fail rather than filling them in. Throws vips::VError when
// the file no longer opens as that format.
vips::VImage OpenPicture(const std::string& path, PictureFormat format, int shrink);

// The size of a picture as it is displayed: an orientation that turns it by a quarter swaps
// width and height.
void DisplayedSize(const vips::VImage& image, int& width, int& height);

} // namespace pixkit
