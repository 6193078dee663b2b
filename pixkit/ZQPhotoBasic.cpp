// Photos over libvips: the header at Load, pixels only when a resize or a save needs them.
#include "pixkit/BmpWriter.h"
#include "pixkit/LocationMetadata.h"
#include "pixkit/PathBytes.h"
#include "pixkit/PictureData.h"
#include "pixkit/PictureFile.h"
#include "pixkit/PictureMetadata.h"
#include "pixkit/VipsRuntime.h"
#include "pixkit/WholeFile.h"
#include "pixkit/ZQPixkitU.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace {

std::string LowerExtension(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = path.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// How much a JPEG or WebP is shrunk while it is decoded for a copy of width x height: by a power
// of two that leaves at least a factor of two for the resize proper, which keeps the copy as
// sharp as one resized from the full picture.
int ShrinkOnLoadFor(const vips::VImage& image, int width, int height) {
    int shownWidth = 0, shownHeight = 0;
    pixkit::DisplayedSize(image, shownWidth, shownHeight);
    const double shrink = std::min(static_cast<double>(shownWidth) / width,
                                   static_cast<double>(shownHeight) / height);
    if (shrink >= 16)
        return 8;
    if (shrink >= 8)
        return 4;
    if (shrink >= 4)
        return 2;
    return 1;
}

// Photos being written at this moment, by any object on any thread.
std::atomic<int> g_nSavesAtWork{0};

// Counts a save for its lifetime.
class SaveAtWork {
public:
    SaveAtWork() : m_nAtWork(++g_nSavesAtWork) {}
    ~SaveAtWork() { --g_nSavesAtWork; }
    SaveAtWork(const SaveAtWork&) = delete;
    SaveAtWork& operator=(const SaveAtWork&) = delete;
    int AtWork() const { return m_nAtWork; }

private:
    int m_nAtWork;
};

// Threads of vips for one picture at most: a JPEG is decoded by one thread whatever the number,
// and more threads for the rest of the work only add buffers.
constexpr int kMostThreadsPerPicture = 4;

// The picture with vips' threads for it shared among the photos written at once: one photo
// alone gets a few, many photos on threads of their own get one each. This is set on the
// picture, not for the process, whose other users of vips keep their setting.
vips::VImage WithSharedThreads(const vips::VImage& image, int savesAtWork) {
    const int threads =
        std::clamp(vips_concurrency_get() / std::max(1, savesAtWork), 1, kMostThreadsPerPicture);
    vips::VImage out = image.copy();
    out.set(VIPS_META_CONCURRENCY, threads);
    return out;
}

// The resampling kernel for a quality: the sharpest for QUALITY_HIGH, cheaper and softer below.
VipsKernel KernelFor(QUALITY quality) {
    switch (quality) {
    case QUALITY_LOW:
        return VIPS_KERNEL_LINEAR;
    case QUALITY_NORMAL:
        return VIPS_KERNEL_CUBIC;
    case QUALITY_HIGH:
        break;
    }
    return VIPS_KERNEL_LANCZOS3;
}

// The picture's stored pixels resized to exactly the box of width x height turned as the picture
// is stored, whatever its proportions, so that turned upright it is width x height. Transparency
// is premultiplied while pixels are mixed, so edges keep their colour.
vips::VImage ResizeStored(vips::VImage image, int width, int height, VipsKernel kernel) {
    const bool turned = vips_image_get_orientation_swap(image.get_image());
    const int storedWidth = turned ? height : width;
    const int storedHeight = turned ? width : height;
    const VipsBandFormat format = image.format();
    const bool alpha = image.has_alpha();
    if (alpha)
        image = image.premultiply();
    image = image.resize(static_cast<double>(storedWidth) / image.width(),
                         vips::VImage::option()
                             ->set("vscale", static_cast<double>(storedHeight) / image.height())
                             ->set("kernel", kernel));
    if (alpha)
        image = image.unpremultiply().cast(format);
    return image;
}

// Save and EncodedSize encode with the same savers and options, so that a predicted copy is the
// copy's size.
enum class CopyFormat { None, Jpeg, Png, Tiff, Bmp };

CopyFormat CopyFormatOf(const std::string& path) {
    const std::string ext = LowerExtension(path);
    if (ext == ".jpg" || ext == ".jpeg")
        return CopyFormat::Jpeg;
    if (ext == ".tif" || ext == ".tiff")
        return CopyFormat::Tiff;
    if (ext == ".png")
        return CopyFormat::Png;
    if (ext == ".bmp")
        return CopyFormat::Bmp;
    return CopyFormat::None;
}

pixkit::PictureFormat PictureFormatOf(CopyFormat format) {
    switch (format) {
    case CopyFormat::Jpeg:
        return pixkit::PictureFormat::Jpeg;
    case CopyFormat::Png:
        return pixkit::PictureFormat::Png;
    case CopyFormat::Tiff:
        return pixkit::PictureFormat::Tiff;
    case CopyFormat::Bmp:
        return pixkit::PictureFormat::Bmp;
    case CopyFormat::None:
        break;
    }
    return pixkit::PictureFormat::None;
}

// The most EXIF a JPEG carries: one marker segment, 64 KB less its marker, length and name.
constexpr std::size_t kMostJpegExifBytes = 65533;

// A JPEG holds no transparency: a picture with some (WebP, HEIF) is laid on white. Nor does it
// hold more EXIF than one segment: a larger block (a maker's note of megabytes, which HEIF and
// WebP can carry) goes, and the saver writes the fields read from it, if any, afresh.
vips::VImage ReadyForJpeg(const vips::VImage& image) {
    vips::VImage out =
        image.has_alpha()
            ? image.flatten(vips::VImage::option()->set("background", std::vector<double>{255}))
            : image;
    if (out.get_typeof(VIPS_META_EXIF_NAME)) {
        std::size_t length = 0;
        out.get_blob(VIPS_META_EXIF_NAME, &length);
        if (length > kMostJpegExifBytes) {
            out = out.copy();
            out.remove(VIPS_META_EXIF_NAME);
        }
    }
    return out;
}

vips::VOption* JpegOptions(unsigned long quality) {
    return vips::VImage::option()->set(
        "Q", static_cast<int>(std::clamp<unsigned long>(quality, 1, 100)));
}

// Deflate with the horizontal predictor: lossless, read by every TIFF reader, and a fraction of
// the raw pixels on a photo.
vips::VOption* TiffOptions() {
    return vips::VImage::option()
        ->set("compression", VIPS_FOREIGN_TIFF_COMPRESSION_DEFLATE)
        ->set("predictor", VIPS_FOREIGN_TIFF_PREDICTOR_HORIZONTAL);
}

struct BlobRelease {
    void operator()(VipsBlob* blob) const { vips_area_unref(VIPS_AREA(blob)); }
};
using Blob = std::unique_ptr<VipsBlob, BlobRelease>;

// The copy encoded in memory (not for bitmaps, which are written row by row). The savers keep
// the picture's metadata: capture date and the rest of its EXIF, and its colour profile. Throws
// vips::VError when the pixels cannot be computed.
Blob Encode(const vips::VImage& image, CopyFormat format, unsigned long quality) {
    switch (format) {
    case CopyFormat::Jpeg:
        return Blob(ReadyForJpeg(image).jpegsave_buffer(JpegOptions(quality)));
    case CopyFormat::Tiff:
        return Blob(image.tiffsave_buffer(TiffOptions()));
    default:
        return Blob(image.pngsave_buffer());
    }
}

int FailureOfWrite(int error) {
    return error == ENOSPC || error == EDQUOT ? ZQFAIL_NO_SPACE : ZQFAIL_WRITE;
}

int FailureOfLoad(pixkit::PictureFailure failure) {
    switch (failure) {
    case pixkit::PictureFailure::None:
        return ZQFAIL_NONE;
    case pixkit::PictureFailure::TooLarge:
        return ZQFAIL_TOO_LARGE;
    case pixkit::PictureFailure::TooManyParts:
        return ZQFAIL_TOO_MANY_PARTS;
    case pixkit::PictureFailure::NoPicture:
        break;
    }
    return ZQFAIL_NO_PICTURE;
}

// The most a picture file may hold to be copied through memory with its location removed.
constexpr std::size_t kMostBytesCopiedWithoutLocation = std::size_t{1} << 30;

} // namespace

struct ZQPhotoBasic::Impl {
    std::string path;                                           // the file the picture came from
    pixkit::PictureFormat format = pixkit::PictureFormat::None; // its decoder
    std::optional<vips::VImage> image;                          // the held picture
    int minimumShrink = 1; // the least a JPEG is shrunk by while it is decoded
    bool resized = false;  // image is a resize of the file, not the file itself
    bool computed = false; // the resize's pixels are computed, upright, and held in memory
    int width = 0;         // the size of the resize, as displayed
    int height = 0;
    int failure = ZQFAIL_NONE;   // why the last operation failed
    bool removeLocation = false; // copies of the resize keep no location

    std::optional<vips::VImage> PixelsToWrite();
    // The copy's bytes as Save writes them: the picture encoded, and without its location when
    // the resize was asked for that. Empty when the location cannot be taken out (failure then
    // says so). Throws vips::VError.
    std::optional<std::string> Encoded(const vips::VImage& pixels, CopyFormat format,
                                       unsigned long quality);
};

std::optional<std::string> ZQPhotoBasic::Impl::Encoded(const vips::VImage& pixels,
                                                       CopyFormat format, unsigned long quality) {
    const Blob blob = Encode(pixels, format, quality);
    std::size_t length = 0;
    const void* data = vips_blob_get(blob.get(), &length);
    std::string bytes(static_cast<const char*>(data), length);
    if (!removeLocation)
        return bytes;
    std::optional<std::string> withoutLocation =
        pixkit::WithoutLocation(bytes, PictureFormatOf(format));
    if (!withoutLocation)
        failure = ZQFAIL_LOCATION;
    return withoutLocation;
}

namespace {

// What a resize makes of the held picture, besides its size.
struct ResizeRecipe {
    VipsKernel kernel = VIPS_KERNEL_LANCZOS3;
    bool keepMetadata = true;
};

// The held picture resized to width x height as it will be displayed, still in its stored
// orientation, with its metadata gone unless the recipe keeps it; its pixels are not computed
// yet. Built under the resampler lock. Empty when it cannot be built.
std::optional<vips::VImage> BuildResize(const std::string& path, pixkit::PictureFormat format,
                                        const vips::VImage& held, bool resized, int minimumShrink,
                                        int width, int height, const ResizeRecipe& recipe) {
    const auto resamplerCode = pixkit::LockResamplerCode();
    try {
        // A JPEG or WebP is decoded again at a fraction of its size, by the same decoder; every
        // other picture is resized from the one held.
        const bool shrinksOnLoad =
            format == pixkit::PictureFormat::Jpeg || format == pixkit::PictureFormat::Webp;
        const int shrink = !resized && shrinksOnLoad
                               ? std::max(ShrinkOnLoadFor(held, width, height), minimumShrink)
                               : 1;
        vips::VImage out = shrink > 1 ? pixkit::OpenPicture(path, format, shrink) : held;
        out = ResizeStored(out, width, height, recipe.kernel);
        return recipe.keepMetadata ? out : pixkit::WithoutMetadata(out);
    } catch (const vips::VError&) {
        pixkit::ClearVipsError();
        return std::nullopt;
    }
}

} // namespace

namespace {

// The names of the picture's metadata fields.
std::set<std::string> FieldNames(VipsImage* image) {
    std::set<std::string> names;
    gchar** fields = vips_image_get_fields(image);
    for (gchar** field = fields; *field; ++field)
        names.insert(*field);
    g_strfreev(fields);
    return names;
}

// Gives the picture its own copy of every block of metadata (EXIF, XMP, colour profile). Some
// loaders (HEIF) attach blocks that lie in memory of the loaded picture itself: a picture whose
// pixels were copied out would otherwise point into memory freed with the load. Setting the EXIF
// block again reads its fields again, so the fields the picture no longer had (a location taken
// out, say) are taken out again.
void OwnMetadataBlocks(vips::VImage& image) {
    VipsImage* held = image.get_image();
    const std::set<std::string> before = FieldNames(held);
    for (const std::string& field : before) {
        if (vips_image_get_typeof(held, field.c_str()) != VIPS_TYPE_BLOB)
            continue;
        const void* data = nullptr;
        std::size_t length = 0;
        if (vips_image_get_blob(held, field.c_str(), &data, &length) == 0)
            vips_image_set_blob_copy(held, field.c_str(), data, length);
    }
    for (const std::string& field : FieldNames(held))
        if (!before.contains(field))
            vips_image_remove(held, field.c_str());
}

} // namespace

// What a save writes. A resize's pixels are computed at the first save or size asked and held
// from then on: the file is read once, top to bottom, as its decoder streams it, turning the
// pixels upright may then read them in any order, and every later save reads the same pixels. A
// picture as loaded is read from its file afresh each time, unless it is too large to decode
// whole. Empty for a file whose data is cut short (a copy of it would have black or grey rows)
// or that no longer decodes; failure then says why.
std::optional<vips::VImage> ZQPhotoBasic::Impl::PixelsToWrite() {
    failure = ZQFAIL_NO_PICTURE;
    if (resized && computed) {
        failure = ZQFAIL_NONE;
        return image;
    }
    if (!resized && minimumShrink > 1) {
        failure = ZQFAIL_TOO_LARGE;
        return std::nullopt;
    }
    if (!pixkit::PictureDataComplete(path, format))
        return std::nullopt;
    if (!resized) {
        try {
            vips::VImage pixels = pixkit::OpenPicture(path, format, 1);
            failure = ZQFAIL_NONE;
            return pixels;
        } catch (const vips::VError&) {
            pixkit::ClearVipsError();
            return std::nullopt;
        }
    }
    std::optional<vips::VImage> upright;
    try {
        const SaveAtWork atWork;
        vips::VImage pixels = WithSharedThreads(*image, atWork.AtWork()).copy_memory();
        OwnMetadataBlocks(pixels);
        vips::VImage out = pixels.autorot();
        if (out.width() != width || out.height() != height)
            out = out.embed(0, 0, width, height,
                            vips::VImage::option()->set("extend", VIPS_EXTEND_COPY));
        upright = std::move(out);
    } catch (const vips::VError&) {
        pixkit::ClearVipsError();
        return std::nullopt;
    }
    // The resize's pipeline goes, with its resamplers.
    const auto resamplerCode = pixkit::LockResamplerCode();
    image = std::move(upright);
    computed = true;
    failure = ZQFAIL_NONE;
    return image;
}

ZQPhotoBasic::ZQPhotoBasic() : m_pImpl(std::make_unique<Impl>()) {}

ZQPhotoBasic::~ZQPhotoBasic() {
    UnLoad();
}

int ZQPhotoBasic::Load(const char16_t* path) {
    UnLoad();
    const std::string bytes = pixkit::PathBytes(path);
    pixkit::PictureFailure failure = pixkit::PictureFailure::NoPicture;
    std::optional<pixkit::PictureHeader> header = pixkit::OpenPictureHeader(bytes, failure);
    m_pImpl->failure = FailureOfLoad(failure);
    if (!header)
        return 0;
    m_pImpl->path = bytes;
    m_pImpl->format = header->format;
    m_pImpl->image = std::move(header->image);
    m_pImpl->minimumShrink = header->minimumShrink;
    return 1;
}

void ZQPhotoBasic::GetImageResolution(int& width, int& height) {
    width = 0;
    height = 0;
    if (m_pImpl->image)
        pixkit::DisplayedSize(*m_pImpl->image, width, height);
}

int ZQPhotoBasic::Resize(int width, int height, QUALITY quality, int keepMetadata,
                         unsigned long flags) {
    m_pImpl->failure = ZQFAIL_NO_PICTURE;
    if (!m_pImpl->image || width <= 0 || height <= 0)
        return 0;
    if (int64_t{width} * height > pixkit::kMaxPicturePixels) {
        m_pImpl->failure = ZQFAIL_TOO_LARGE;
        return 0;
    }
    std::optional<vips::VImage> stored = BuildResize(
        m_pImpl->path, m_pImpl->format, *m_pImpl->image, m_pImpl->resized, m_pImpl->minimumShrink,
        width, height, ResizeRecipe{KernelFor(quality), keepMetadata != 0});
    if (!stored)
        return 0;
    const auto resamplerCode = pixkit::LockResamplerCode();
    m_pImpl->image = std::move(stored);
    m_pImpl->resized = true;
    m_pImpl->computed = false;
    m_pImpl->width = width;
    m_pImpl->height = height;
    // The location is taken out of the encoded copy, where every kind of metadata the savers
    // write is found.
    m_pImpl->removeLocation = (flags & ZQRESIZE_REMOVE_LOCATION) != 0;
    m_pImpl->failure = ZQFAIL_NONE;
    return 1;
}

int ZQPhotoBasic::Save(const char16_t* path, unsigned long quality) {
    m_pImpl->failure = ZQFAIL_NO_PICTURE;
    const std::string target = pixkit::PathBytes(path);
    const CopyFormat format = CopyFormatOf(target);
    if (!m_pImpl->image || format == CopyFormat::None)
        return 0;
    const std::optional<vips::VImage> pixels = m_pImpl->PixelsToWrite();
    if (!pixels)
        return 0;
    const SaveAtWork atWork;
    try {
        const vips::VImage image = WithSharedThreads(*pixels, atWork.AtWork());
        int error = 0;
        if (format == CopyFormat::Bmp) {
            if (!pixkit::WriteBmp(image, target, error)) {
                m_pImpl->failure = error != 0 ? FailureOfWrite(error) : ZQFAIL_NO_PICTURE;
                return 0;
            }
        } else {
            // Encoded whole first, so that writing it is a few checked steps of our own.
            const std::optional<std::string> bytes = m_pImpl->Encoded(image, format, quality);
            if (!bytes)
                return 0;
            error = pixkit::WriteWholeFile(target, bytes->data(), bytes->size());
            if (error != 0) {
                m_pImpl->failure = FailureOfWrite(error);
                return 0;
            }
        }
        m_pImpl->failure = ZQFAIL_NONE;
        return 1;
    } catch (const vips::VError&) {
        pixkit::ClearVipsError();
        return 0;
    }
}

long long ZQPhotoBasic::EncodedSize(const char16_t* path, unsigned long quality) {
    m_pImpl->failure = ZQFAIL_NO_PICTURE;
    const CopyFormat format = CopyFormatOf(pixkit::PathBytes(path));
    if (!m_pImpl->image || format == CopyFormat::None)
        return -1;
    const std::optional<vips::VImage> pixels = m_pImpl->PixelsToWrite();
    if (!pixels)
        return -1;
    const SaveAtWork atWork;
    try {
        const vips::VImage image = WithSharedThreads(*pixels, atWork.AtWork());
        long long bytes = -1;
        if (format == CopyFormat::Bmp) {
            bytes = pixkit::BmpFileSize(image);
        } else {
            const std::optional<std::string> encoded = m_pImpl->Encoded(image, format, quality);
            if (!encoded)
                return -1;
            bytes = static_cast<long long>(encoded->size());
        }
        if (bytes >= 0)
            m_pImpl->failure = ZQFAIL_NONE;
        return bytes;
    } catch (const vips::VError&) {
        pixkit::ClearVipsError();
        return -1;
    }
}

void ZQPhotoBasic::UnLoad() {
    if (m_pImpl->resized) {
        const auto resamplerCode = pixkit::LockResamplerCode();
        m_pImpl->image.reset();
    }
    m_pImpl->image.reset();
    m_pImpl->path.clear();
    m_pImpl->format = pixkit::PictureFormat::None;
    m_pImpl->minimumShrink = 1;
    m_pImpl->resized = false;
    m_pImpl->computed = false;
    m_pImpl->removeLocation = false;
}

int ZQPhotoBasic::HasLocation() {
    if (!m_pImpl->image)
        return 0;
    return pixkit::FileCarriesLocation(m_pImpl->path, m_pImpl->format) ? 1 : 0;
}

int ZQPhotoBasic::SaveWithoutLocation(const char16_t* path) {
    m_pImpl->failure = ZQFAIL_NO_PICTURE;
    const std::string target = pixkit::PathBytes(path);
    if (!m_pImpl->image || target.empty())
        return 0;
    const std::optional<std::string> source =
        pixkit::ReadRegularFile(m_pImpl->path, kMostBytesCopiedWithoutLocation);
    if (!source)
        return 0;
    // A bitmap holds no metadata: its copy is the file as it is.
    std::optional<std::string> copy = *source;
    if (m_pImpl->format != pixkit::PictureFormat::Bmp)
        copy = pixkit::WithoutLocation(*source, m_pImpl->format);
    if (!copy) {
        m_pImpl->failure = ZQFAIL_LOCATION;
        return 0;
    }
    const int error = pixkit::WriteWholeFile(target, copy->data(), copy->size());
    if (error != 0) {
        m_pImpl->failure = FailureOfWrite(error);
        return 0;
    }
    m_pImpl->failure = ZQFAIL_NONE;
    return 1;
}

int ZQPhotoBasic::GetLastFailure() const {
    return m_pImpl->failure;
}
