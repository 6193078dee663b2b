#include "pixkit/PictureFile.h"

#include "pixkit/BmpReader.h"
#include "pixkit/PathBytes.h"
#include "pixkit/StructureBounds.h"
#include "pixkit/VipsRuntime.h"

#include <algorithm>
#include <string_view>

namespace pixkit {

namespace {

// The longest side the HEIF decoder takes (libvips sets libheif's limit so).
constexpr int kHeifDecoderSide = 16384;

// Only these decoders are ever offered a file: vips' own for the formats it reads, our own for
// bitmaps. Nothing is left to vips' guess from the content, which could pick a loader of far
// larger reach (a TIFF can be taken for a slide scanner's file).
// An ISO base media file is a HEIF picture (HEIC, AVIF) when its file type box names a picture
// brand, as its major brand or among the compatible ones; a movie (MP4, MOV, 3GP) names none.
bool IsHeifFileType(std::string_view head) {
    if (head.size() < 16 || head.substr(4, 4) != "ftyp")
        return false;
    const auto boxSize = static_cast<std::size_t>(static_cast<unsigned char>(head[0])) << 24 |
                         static_cast<std::size_t>(static_cast<unsigned char>(head[1])) << 16 |
                         static_cast<std::size_t>(static_cast<unsigned char>(head[2])) << 8 |
                         static_cast<std::size_t>(static_cast<unsigned char>(head[3]));
    const std::size_t end = std::min(head.size(), boxSize);
    constexpr std::string_view kBrands[] = {"heic", "heix", "hevc", "hevx", "heim",
                                            "heis", "mif1", "msf1", "avif", "avis"};
    auto isPictureBrand = [&](std::size_t at) {
        for (std::string_view brand : kBrands)
            if (head.substr(at, 4) == brand)
                return true;
        return false;
    };
    if (isPictureBrand(8))
        return true;
    for (std::size_t at = 16; at + 4 <= end; at += 4)
        if (isPictureBrand(at))
            return true;
    return false;
}

PictureFormat SniffFormat(std::string_view head) {
    auto starts = [head](std::string_view magic) { return head.substr(0, magic.size()) == magic; };
    if (starts("\xFF\xD8\xFF"))
        return PictureFormat::Jpeg;
    if (starts("\x89PNG\r\n\x1A\n"))
        return PictureFormat::Png;
    if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4)))
        return PictureFormat::Tiff;
    if (starts("BM") && head.size() >= 14)
        return PictureFormat::Bmp;
    if (starts("RIFF") && head.size() >= 12 && head.substr(8, 4) == "WEBP")
        return PictureFormat::Webp;
    if (starts("GIF87a") || starts("GIF89a"))
        return PictureFormat::Gif;
    if (IsHeifFileType(head))
        return PictureFormat::Heif;
    return PictureFormat::None;
}

StructureCheck CheckStructure(const std::string& path, PictureFormat format) {
    switch (format) {
    case PictureFormat::Png:
        return CheckPngChunks(path);
    case PictureFormat::Heif:
        return CheckHeifItems(path);
    default:
        return StructureCheck::Sound;
    }
}

PictureFailure FailureOf(StructureCheck check) {
    switch (check) {
    case StructureCheck::TooLarge:
        return PictureFailure::TooLarge;
    case StructureCheck::TooManyParts:
        return PictureFailure::TooManyParts;
    default:
        return PictureFailure::NoPicture;
    }
}

// The least of a JPEG decoder's shrinks (1, 2, 4, 8) that keeps a picture of width x height
// within kMaxPicturePixels; 1 also for a picture beyond kMaxShrunkJpegPixels, which none may
// take.
int ShrinkWithin(int64_t width, int64_t height) {
    if (width * height > kMaxShrunkJpegPixels)
        return 1;
    for (int shrink = 1; shrink < 8; shrink *= 2) {
        if ((width + shrink - 1) / shrink * ((height + shrink - 1) / shrink) <= kMaxPicturePixels)
            return shrink;
    }
    return 8;
}

// Whether a HEIF picture that its decoder refused has a side longer than the decoder's limit:
// its header read again with that limit lifted (nothing is decoded).
bool HeifSideTooLong(const std::string& path) {
    try {
        const vips::VImage header =
            vips::VImage::heifload(path.c_str(), vips::VImage::option()->set("unlimited", true));
        return header.width() > kHeifDecoderSide || header.height() > kHeifDecoderSide;
    } catch (const vips::VError&) {
        ClearVipsError();
        return false;
    }
}

} // namespace

namespace {

// The picture with its metadata blocks (EXIF, XMP, colour profile) in memory of its own. heifload
// hands out blocks whose memory goes when its decoder is closed, which a picture whose pixels
// are computed and held outlives: a save after that read freed memory.
vips::VImage WithOwnMetadata(const vips::VImage& image) {
    vips::VImage out = image.copy();
    for (const char* field : {VIPS_META_EXIF_NAME, VIPS_META_XMP_NAME, VIPS_META_ICC_NAME}) {
        if (!out.get_typeof(field))
            continue;
        std::size_t length = 0;
        const void* data = out.get_blob(field, &length);
        vips_image_set_blob_copy(out.get_image(), field, data, length);
    }
    return out;
}

} // namespace

vips::VImage OpenPicture(const std::string& path, PictureFormat format, int shrink) {
    using vips::VImage;
    // Sequential: the pixels, when they are needed, are read once from top to bottom.
    auto options = [] {
        return VImage::option()
            ->set("access", VIPS_ACCESS_SEQUENTIAL)
            ->set("fail_on", VIPS_FAIL_ON_TRUNCATED);
    };
    const char* file = path.c_str();
    switch (format) {
    case PictureFormat::Jpeg:
        return VImage::jpegload(file, options()->set("shrink", shrink));
    case PictureFormat::Png:
        return VImage::pngload(file, options());
    case PictureFormat::Tiff:
        return VImage::tiffload(file, options());
    case PictureFormat::Webp:
        return shrink > 1 ? VImage::webpload(file, options()->set("scale", 1.0 / shrink))
                          : VImage::webpload(file, options());
    case PictureFormat::Gif:
        return VImage::gifload(file, options());
    case PictureFormat::Heif:
        return WithOwnMetadata(VImage::heifload(file, options()));
    case PictureFormat::Bmp:
        if (std::optional<VImage> bitmap = OpenBmp(path, kMaxPicturePixels))
            return *bitmap;
        break;
    case PictureFormat::None:
        break;
    }
    throw vips::VError("no decoder");
}

std::optional<PictureHeader> OpenPictureHeader(const std::string& path, PictureFailure& failure) {
    failure = PictureFailure::NoPicture;
    if (!IsRegularFile(path) || !EnsureVips())
        return std::nullopt;
    const PictureFormat format = SniffFormat(ReadLeadingBytes(path, 64));
    if (format == PictureFormat::None)
        return std::nullopt;
    if (const StructureCheck check = CheckStructure(path, format); check != StructureCheck::Sound) {
        failure = FailureOf(check);
        return std::nullopt;
    }
    try {
        vips::VImage image = OpenPicture(path, format, 1);
        const int64_t pixels = int64_t{image.width()} * image.height();
        if (image.width() <= 0 || image.height() <= 0)
            return std::nullopt;
        const int shrink =
            format == PictureFormat::Jpeg ? ShrinkWithin(image.width(), image.height()) : 1;
        if (pixels > kMaxPicturePixels && shrink == 1) {
            failure = PictureFailure::TooLarge;
            return std::nullopt;
        }
        failure = PictureFailure::None;
        return PictureHeader{std::move(image), format, shrink};
    } catch (const vips::VError&) {
        ClearVipsError();
        if (format == PictureFormat::Heif && HeifSideTooLong(path))
            failure = PictureFailure::TooLarge;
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
