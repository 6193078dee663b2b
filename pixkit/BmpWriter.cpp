#include "pixkit/BmpWriter.h"

#include "pixkit/VipsRuntime.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace pixkit {

namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 124; // BITMAPV5HEADER
constexpr uint32_t kPixelOffset = kFileHeaderSize + kInfoHeaderSize;
constexpr uint32_t kPixelsPerMetre = 2835;   // 72 dpi
constexpr uint32_t kCsSrgb = 0x73524742;     // 'sRGB'
constexpr uint32_t kCsEmbedded = 0x4D424544; // 'MBED'
constexpr uint32_t kIntentPerceptual = 4;    // LCS_GM_IMAGES

// Collects header fields low byte first, whatever the host's byte order: U16(0x4D42) appends 0x42,
// 0x4D. Fields carry no offsets, so the order of calls alone decides where each one lands.
class Header {
public:
    void U16(uint16_t v) {
        for (int i = 0; i < 2; ++i)
            m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void Zeros(std::size_t n) { m_bytes.insert(m_bytes.end(), n, 0); }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// Three 8-bit sRGB bands, whatever the picture was. converted tells whether colours had to be
// transformed, after which the picture's own profile no longer describes them.
vips::VImage AsRgb24(vips::VImage image, bool& converted) {
    converted = false;
    // Alpha goes first, blended onto white, so that an 8-bit RGBA picture arrives at the next test
    // with three bands and keeps its profile.
    if (image.has_alpha())
        image = image.flatten(vips::VImage::option()->set("background", 255.0));
    if (image.bands() != 3 || image.format() != VIPS_FORMAT_UCHAR) {
        image = image.colourspace(VIPS_INTERPRETATION_sRGB);
        converted = true;
    }
    // Extra bands can outlast the colour conversion; the row loop in WriteStrip steps three bytes
    // per pixel and needs exactly three.
    if (image.bands() > 3)
        image = image.extract_band(0, vips::VImage::option()->set("n", 3));
    if (image.format() != VIPS_FORMAT_UCHAR)
        image = image.cast(VIPS_FORMAT_UCHAR);
    return image;
}

struct Sink {
    int fd;
    int width;
    int height;
    uint32_t stride;
    std::vector<uint8_t> row;
    int error = 0; // errno of a write that failed
};

// Writes all of count bytes at offset; the errno of the failure otherwise (a write that stops
// short without one ran out of room).
int WriteAllAt(int fd, const void* data, std::size_t count, off_t offset) {
    const ssize_t written = ::pwrite(fd, data, count, offset);
    if (written == ssize_t(count))
        return 0;
    return written < 0 ? errno : ENOSPC;
}

// Called in order from top to bottom; each row goes to its place counted from the bottom.
int WriteStrip(VipsRegion* region, VipsRect* area, void* user) {
    auto& sink = *static_cast<Sink*>(user);
    for (int y = area->top; y < area->top + area->height; ++y) {
        const auto* in = reinterpret_cast<const uint8_t*>(VIPS_REGION_ADDR(region, 0, y));
        for (int x = 0; x < sink.width; ++x) {
            sink.row[3 * x] = in[3 * x + 2];
            sink.row[3 * x + 1] = in[3 * x + 1];
            sink.row[3 * x + 2] = in[3 * x];
        }
        const off_t at = kPixelOffset + off_t{sink.stride} * (sink.height - 1 - y);
        sink.error = WriteAllAt(sink.fd, sink.row.data(), sink.stride, at);
        if (sink.error != 0)
            return -1;
    }
    return 0;
}

} // namespace

long long BmpFileSize(const vips::VImage& source) {
    try {
        bool converted = false;
        const vips::VImage image = AsRgb24(source, converted);
        // Rounds a row up to a multiple of four bytes: width 5 gives 15 + 3 = 18, masked to 16,
        // while width 4 stays at 12.
        const uint64_t stride = (uint64_t(image.width()) * 3 + 3) & ~uint64_t{3};
        size_t profileSize = 0;
        if (!converted && image.get_typeof(VIPS_META_ICC_NAME))
            image.get_blob(VIPS_META_ICC_NAME, &profileSize);
        const uint64_t fileSize = kPixelOffset + stride * uint64_t(image.height()) + profileSize;
        return fileSize > UINT32_MAX ? -1 : static_cast<long long>(fileSize);
    } catch (const vips::VError&) {
        vips_error_clear();
        return -1;
    }
}

bool WriteBmp(const vips::VImage& source, const std::string& path, int& writeError) {
    writeError = 0;
    try {
        bool converted = false;
        vips::VImage image = AsRgb24(source, converted);
        const uint32_t width = static_cast<uint32_t>(image.width());
        const uint32_t height = static_cast<uint32_t>(image.height());
        const uint64_t stride = (uint64_t{width} * 3 + 3) & ~uint64_t{3};
        const uint64_t pixelBytes = stride * height;

        const void* profile = nullptr;
        size_t profileSize = 0;
        if (!converted && image.get_typeof(VIPS_META_ICC_NAME))
            profile = image.get_blob(VIPS_META_ICC_NAME, &profileSize);
        const uint64_t fileSize = kPixelOffset + pixelBytes + profileSize;
        if (fileSize > UINT32_MAX)
            return false;

        Header h;
        h.U16(0x4D42); // "BM"
        h.U32(static_cast<uint32_t>(fileSize));
        h.U32(0);
        h.U32(kPixelOffset);
        h.U32(kInfoHeaderSize);
        h.U32(width);
        h.U32(height); // positive: rows run from the bottom up
        h.U16(1);
        h.U16(24);
        h.U32(0); // BI_RGB
        h.U32(static_cast<uint32_t>(pixelBytes));
        h.U32(kPixelsPerMetre);
        h.U32(kPixelsPerMetre);
        h.U32(0);
        h.U32(0);
        h.Zeros(16); // channel masks: unused for BI_RGB
        h.U32(profile ? kCsEmbedded : kCsSrgb);
        h.Zeros(36 + 12); // endpoints and gammas: unused for these colour spaces
        h.U32(kIntentPerceptual);
        // The profile follows the pixels; its offset counts from the start of the info header.
        h.U32(profile ? static_cast<uint32_t>(kInfoHeaderSize + pixelBytes) : 0);
        h.U32(static_cast<uint32_t>(profileSize));
        h.U32(0);

        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) {
            writeError = errno;
            return false;
        }
        // Every step is checked, the close too: a file system may report a lost write only then.
        int error = WriteAllAt(fd, h.Bytes().data(), h.Bytes().size(), 0);
        // Row padding stays zero: the file is sized first, and rows overwrite only their pixels.
        if (error == 0 && ::ftruncate(fd, static_cast<off_t>(kPixelOffset + pixelBytes)) != 0)
            error = errno;
        Sink sink{fd, int(width), int(height), static_cast<uint32_t>(stride),
                  std::vector<uint8_t>(stride, 0)};
        bool computed = true;
        if (error == 0 && vips_sink_disc(image.get_image(), WriteStrip, &sink) != 0) {
            error = sink.error;
            computed = error != 0;
        }
        if (error == 0 && computed && profile)
            error = WriteAllAt(fd, profile, profileSize, off_t(kPixelOffset + pixelBytes));
        if (::close(fd) != 0 && error == 0 && computed)
            error = errno;
        writeError = error;
        const bool ok = error == 0 && computed;
        if (!ok)
            ClearVipsError();
        return ok;
    } catch (const vips::VError&) {
        ClearVipsError();
        return false;
    }
}

} // namespace pixkit
