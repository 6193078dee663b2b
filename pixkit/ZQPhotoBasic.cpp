// Photos over libvips: the header at Load, pixels only when a resize or a save needs them.
#include "pixkit/BmpWriter.h"
#include "pixkit/PathBytes.h"
#include "pixkit/PictureFile.h"
#include "pixkit/VipsRuntime.h"
#include "pixkit/ZQPixkitU.h"

#include <algorithm>
#include <cctype>
#include <optional>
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

} // namespace

struct ZQPhotoBasic::Impl {
    std::string path;                  // the file the picture came from
    std::optional<vips::VImage> image; // the held picture
    bool resized = false;              // image is a resize of the file, not the file itself
};

ZQPhotoBasic::ZQPhotoBasic() : m_pImpl(std::make_unique<Impl>()) {}

ZQPhotoBasic::~ZQPhotoBasic() = default;

int ZQPhotoBasic::Load(const char16_t* path) {
    UnLoad();
    const std::string bytes = pixkit::PathBytes(path);
    std::optional<vips::VImage> image = pixkit::OpenPictureHeader(bytes);
    if (!image)
        return 0;
    m_pImpl->path = bytes;
    m_pImpl->image = std::move(image);
    return 1;
}

void ZQPhotoBasic::GetImageResolution(int& width, int& height) {
    width = 0;
    height = 0;
    if (m_pImpl->image)
        pixkit::DisplayedSize(*m_pImpl->image, width, height);
}

int ZQPhotoBasic::Resize(int width, int height, QUALITY, int, unsigned long) {
    if (!m_pImpl->image || width <= 0 || height <= 0 ||
        int64_t{width} * height > pixkit::kMaxPicturePixels)
        return 0;
    try {
        using vips::VImage;
        // Forced size: exactly width x height whatever the proportions; upright first, so the
        // box applies to the picture as it is displayed.
        auto options = [height] {
            return VImage::option()->set("height", height)->set("size", VIPS_SIZE_FORCE);
        };
        // From the file, the JPEG decoder shrinks while it decodes; a trailing ']' would be read
        // by vips as load options, so such a name is resized from the held picture instead.
        const bool fromFile = !m_pImpl->resized && !m_pImpl->path.ends_with(']');
        VImage out = fromFile ? VImage::thumbnail(m_pImpl->path.c_str(), width, options())
                              : m_pImpl->image->thumbnail_image(width, options());
        if (out.width() != width || out.height() != height)
            out = out.embed(0, 0, width, height, VImage::option()->set("extend", VIPS_EXTEND_COPY));
        m_pImpl->image = std::move(out);
        m_pImpl->resized = true;
        return 1;
    } catch (const vips::VError&) {
        pixkit::ClearVipsError();
        return 0;
    }
}

int ZQPhotoBasic::Save(const char16_t* path, unsigned long quality) {
    if (!m_pImpl->image)
        return 0;
    const std::string target = pixkit::PathBytes(path);
    const std::string ext = LowerExtension(target);
    const vips::VImage& image = *m_pImpl->image;
    if (ext == ".bmp")
        return pixkit::WriteBmp(image, target) ? 1 : 0;
    try {
        // The savers keep the picture's metadata: capture date and the rest of its EXIF, and
        // its colour profile.
        if (ext == ".jpg" || ext == ".jpeg") {
            const int q = static_cast<int>(std::clamp<unsigned long>(quality, 1, 100));
            image.jpegsave(target.c_str(), vips::VImage::option()->set("Q", q));
        } else if (ext == ".png") {
            image.pngsave(target.c_str());
        } else if (ext == ".tif" || ext == ".tiff") {
            image.tiffsave(target.c_str());
        } else {
            return 0;
        }
        return 1;
    } catch (const vips::VError&) {
        pixkit::ClearVipsError();
        return 0;
    }
}

void ZQPhotoBasic::UnLoad() {
    m_pImpl->image.reset();
    m_pImpl->path.clear();
    m_pImpl->resized = false;
}
