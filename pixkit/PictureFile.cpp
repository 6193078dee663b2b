#include "pixkit/PictureFile.h"

#include "pixkit/PathBytes.h"
#include "pixkit/VipsRuntime.h"

#include <string_view>

namespace pixkit {

namespace {

enum class Format { None, Jpeg, Png, Tiff, Bmp, Webp, Gif };

// The format is chosen from the file's first bytes, never from its name, and only these
// decoders are ever offered a file. BMP has no decoder of vips' own and goes to ImageMagick,
// which is handed nothing but files that start like a bitmap.
Format SniffFormat(std::string_view head) {
    auto starts = [head](std::string_view magic) { return head.substr(0, magic.size()) == magic; };
    if (starts("\xFF\xD8\xFF"))
        return Format::Jpeg;
    if (starts("\x89PNG\r\n\x1A\n"))
        return Format::Png;
    if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4)))
        return Format::Tiff;
    if (starts("BM") && head.size() >= 14)
        return Format::Bmp;
    if (starts("RIFF") && head.size() >= 12 && head.substr(8, 4) == "WEBP")
        return Format::Webp;
    if (starts("GIF87a") || starts("GIF89a"))
        return Format::Gif;
    return Format::None;
}

vips::VImage LoadHeader(Format format, const char* path) {
    using vips::VImage;
    // Sequential: the pixels, when they are needed, are read once from top to bottom.
    auto options = [] { return VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL); };
    switch (format) {
    case Format::Jpeg:
        return VImage::jpegload(path, options());
    case Format::Png:
        return VImage::pngload(path, options());
    case Format::Tiff:
        return VImage::tiffload(path, options());
    case Format::Webp:
        return VImage::webpload(path, options());
    case Format::Gif:
        return VImage::gifload(path, options());
    case Format::Bmp:
        return VImage::magickload(path, options());
    case Format::None:
        break;
    }
    throw vips::VError("no decoder");
}

} // namespace

std::optional<vips::VImage> OpenPictureHeader(const std::string& path) {
    if (!IsRegularFile(path) || !EnsureVips())
        return std::nullopt;
    const Format format = SniffFormat(ReadLeadingBytes(path, 16));
    if (format == Format::None)
        return std::nullopt;
    try {
        vips::VImage image = LoadHeader(format, path.c_str());
        const int64_t pixels = int64_t{image.width()} * image.height();
        if (image.width() <= 0 || image.height() <= 0 || pixels > kMaxPicturePixels)
            return std::nullopt;
        return image;
    } catch (const vips::VError&) {
        ClearVipsError();
        return std::nullopt;
    }
}

void DisplayedSize(const vips::VImage& image, int& width, int& height) {
    width = image.width();
    height = image.height();
    if (vips_image_get_orientation_swap(image.get_image()))
        std::swap(width, height);
}

} // namespace pixkit
