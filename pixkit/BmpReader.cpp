#include "pixkit/BmpReader.h"

#include "pixkit/VipsRuntime.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pixkit {

namespace {

constexpr uint32_t kRgb = 0;
constexpr uint32_t kRle8 = 1;
constexpr uint32_t kRle4 = 2;
constexpr uint32_t kBitfields = 3;
constexpr uint32_t kAlphaBitfields = 6;
constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kV5HeaderSize = 124;
constexpr uint32_t kProfileEmbedded = 0x4D424544; // 'MBED'
constexpr uint32_t kMaxProfileBytes = 4u << 20;
constexpr std::size_t kHeadBytes = 2048; // headers, masks and the largest palette
constexpr int kMaxCheckpoints = 4096;
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr int kStripRows = 16;  // rows made at a time
constexpr int kStripsKept = 24; // strips kept for the threads that compute the picture
// The widest tile libvips' tile cache takes; a wider picture is cached in strips this wide, each
// made from its rows decoded whole.
constexpr int kWidestTile = 1'000'000;
constexpr double kDefaultPixelsPerMm = 2.835; // 72 dpi

uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t U32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Reads exactly count bytes at offset, or answers false.
bool ReadAt(int fd, uint8_t* into, std::size_t count, uint64_t offset) {
    while (count > 0) {
        const ssize_t got = ::pread(fd, into, count, static_cast<off_t>(offset));
        if (got <= 0)
            return false;
        into += got;
        count -= static_cast<std::size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};

// One colour of a packed 16- or 32-bit pixel: where its bits lie and how they widen to 8.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;

    static Channel From(uint32_t mask) {
        Channel c;
        c.mask = mask;
        if (mask) {
            c.shift = std::countr_zero(mask);
            c.max = mask >> c.shift;
        }
        return c;
    }
    uint8_t Of(uint32_t pixel) const {
        if (!max)
            return 0;
        const uint64_t value = (pixel & mask) >> shift;
        return static_cast<uint8_t>((value * 255 + max / 2) / max);
    }
};

struct Layout {
    int width = 0;
    int height = 0;
    bool topDown = false;
    int bitCount = 0;
    uint32_t compression = kRgb;
    uint64_t pixelOffset = 0; // rows or coded data start here
    uint64_t fileSize = 0;
    uint64_t stride = 0;   // bytes per stored row, padding included (uncompressed)
    uint64_t rowBytes = 0; // bytes of pixels in a stored row (uncompressed)
    std::vector<Rgb> palette;
    Channel red, green, blue;
    double xres = kDefaultPixelsPerMm;
    double yres = kDefaultPixelsPerMm;
    std::vector<uint8_t> profile;

    bool RunLength() const { return compression == kRle8 || compression == kRle4; }
};

bool KnownCoding(int bitCount, uint32_t compression) {
    switch (compression) {
    case kRgb:
        return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 ||
               bitCount == 24 || bitCount == 32;
    case kRle8:
        return bitCount == 8;
    case kRle4:
        return bitCount == 4;
    case kBitfields:
    case kAlphaBitfields:
        return bitCount == 16 || bitCount == 32;
    default:
        return false; // embedded JPEG or PNG, OS/2 codings
    }
}

// The layout from the headers; nothing of the pixel data is read.
std::optional<Layout> ReadLayout(int fd, uint64_t fileSize, int64_t maxPixels) {
    std::vector<uint8_t> head(kHeadBytes, 0);
    const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
    if (got < ssize_t{kFileHeaderSize + kCoreHeaderSize} || head[0] != 'B' || head[1] != 'M')
        return std::nullopt;
    const uint8_t* h = head.data() + kFileHeaderSize;
    const uint32_t headerSize = U32(h);
    const bool core = headerSize == kCoreHeaderSize;
    const bool info = headerSize == kInfoHeaderSize || headerSize == 52 || headerSize == 56 ||
                      headerSize == 108 || headerSize == kV5HeaderSize;
    if ((!core && !info) || kFileHeaderSize + headerSize > static_cast<uint64_t>(got))
        return std::nullopt;

    Layout layout;
    layout.fileSize = fileSize;
    layout.pixelOffset = U32(head.data() + 10);
    int64_t height = 0;
    uint32_t colours = 0;
    if (core) {
        layout.width = U16(h + 4);
        height = U16(h + 6);
        layout.bitCount = U16(h + 10);
    } else {
        layout.width = static_cast<int32_t>(U32(h + 4));
        height = static_cast<int32_t>(U32(h + 8));
        layout.bitCount = U16(h + 14);
        layout.compression = U32(h + 16);
        const auto xppm = static_cast<int32_t>(U32(h + 24));
        const auto yppm = static_cast<int32_t>(U32(h + 28));
        if (xppm > 0 && yppm > 0) {
            layout.xres = xppm / 1000.0;
            layout.yres = yppm / 1000.0;
        }
        colours = U32(h + 32);
    }
    if (height < 0) {
        layout.topDown = true;
        height = -height;
    }
    // libvips holds no picture wider or taller than VIPS_MAX_COORD: it would make it 1 pixel.
    if (layout.width <= 0 || height <= 0 || layout.width > VIPS_MAX_COORD ||
        height > VIPS_MAX_COORD || int64_t{layout.width} * height > maxPixels ||
        !KnownCoding(layout.bitCount, layout.compression) ||
        (core && layout.bitCount > 8 && layout.bitCount != 24) ||
        (layout.topDown && layout.RunLength()))
        return std::nullopt;
    layout.height = static_cast<int>(height);

    // Masks of packed pixels: after a plain info header, or inside the larger headers.
    uint64_t paletteStart = kFileHeaderSize + headerSize;
    if (layout.compression == kBitfields || layout.compression == kAlphaBitfields) {
        const uint8_t* masks = h + kInfoHeaderSize;
        if (headerSize == kInfoHeaderSize)
            paletteStart += layout.compression == kAlphaBitfields ? 16 : 12;
        if (kFileHeaderSize + kInfoHeaderSize + 12 > static_cast<uint64_t>(got))
            return std::nullopt;
        layout.red = Channel::From(U32(masks));
        layout.green = Channel::From(U32(masks + 4));
        layout.blue = Channel::From(U32(masks + 8));
    } else if (layout.bitCount == 16) {
        layout.red = Channel::From(0x7C00);
        layout.green = Channel::From(0x03E0);
        layout.blue = Channel::From(0x001F);
    } else if (layout.bitCount == 32) {
        layout.red = Channel::From(0xFF0000);
        layout.green = Channel::From(0xFF00);
        layout.blue = Channel::From(0xFF);
    }

    if (layout.bitCount <= 8) {
        const uint32_t most = 1u << layout.bitCount;
        const uint32_t count = colours == 0 ? most : std::min(colours, most);
        const uint32_t entry = core ? 3 : 4;
        if (paletteStart + uint64_t{count} * entry > static_cast<uint64_t>(got))
            return std::nullopt;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* e = head.data() + paletteStart + uint64_t{i} * entry;
            layout.palette.push_back({e[2], e[1], e[0]});
        }
    }

    if (layout.pixelOffset < kFileHeaderSize + headerSize || layout.pixelOffset >= fileSize)
        return std::nullopt;
    if (!layout.RunLength()) {
        const uint64_t bits = uint64_t(layout.width) * uint64_t(layout.bitCount);
        layout.stride = (bits + 31) / 32 * 4;
        layout.rowBytes = (bits + 7) / 8;
        // Every row must be there; the last one may lack its padding.
        if (layout.pixelOffset + layout.stride * (layout.height - 1) + layout.rowBytes > fileSize)
            return std::nullopt;
    }

    if (headerSize >= kV5HeaderSize && U32(h + 56) == kProfileEmbedded) {
        const uint64_t at = kFileHeaderSize + uint64_t{U32(h + 112)};
        const uint32_t size = U32(h + 116);
        if (size > 0 && size <= kMaxProfileBytes && at + size <= fileSize) {
            layout.profile.resize(size);
            if (!ReadAt(fd, layout.profile.data(), size, at))
                layout.profile.clear();
        }
    }
    return layout;
}

// Reads a stretch of the file front to back through a small buffer.
class ByteReader {
public:
    ByteReader(int fd, uint64_t pos, uint64_t end) : m_fd(fd), m_pos(pos), m_end(end) {}

    // The next byte, or -1 at the end of the data or when the file cannot be read.
    int Next() {
        if (m_at == m_buffer.size()) {
            if (m_pos >= m_end)
                return -1;
            m_buffer.resize(
                static_cast<std::size_t>(std::min<uint64_t>(kReadChunk, m_end - m_pos)));
            const ssize_t got =
                ::pread(m_fd, m_buffer.data(), m_buffer.size(), static_cast<off_t>(m_pos));
            if (got <= 0) {
                m_buffer.clear();
                m_at = 0;
                m_pos = m_end;
                return -1;
            }
            m_buffer.resize(static_cast<std::size_t>(got));
            m_pos += static_cast<uint64_t>(got);
            m_at = 0;
        }
        return m_buffer[m_at++];
    }
    // Where the next byte lies in the file.
    uint64_t Pos() const { return m_pos - (m_buffer.size() - m_at); }

private:
    int m_fd;
    uint64_t m_pos;
    uint64_t m_end;
    std::vector<uint8_t> m_buffer;
    std::size_t m_at = 0;
};

// Where the run-length decoder stands: the next code in the file and the pixel it writes next.
// Rows count in stored order, from the bottom of the picture.
struct RleState {
    uint64_t pos = 0;
    int row = 0;
    int x = 0;
};

enum class RleEnd { Done, EndOfBitmap, Truncated };

// Decodes from state on until the row passes lastRow, the end-of-bitmap mark, or the end of the
// data. put(row, x, index) receives every pixel inside the picture; moved(state) is told each
// time a code moves on to a later row. Work is bounded by the data read plus the pixels put.
template <class Put, class Moved>
RleEnd DecodeRle(const Layout& layout, int fd, RleState& st, int lastRow, Put&& put,
                 Moved&& moved) {
    const bool four = layout.compression == kRle4;
    ByteReader in(fd, st.pos, layout.fileSize);
    auto emit = [&](int count, auto indexOf) {
        const int n = std::max(0, std::min(count, layout.width - st.x));
        for (int k = 0; k < n; ++k)
            put(st.row, st.x + k, indexOf(k));
        st.x = std::min(layout.width, st.x + count);
    };
    while (st.row <= lastRow && st.row < layout.height) {
        const int count = in.Next();
        const int value = in.Next();
        if (count < 0 || value < 0)
            return RleEnd::Truncated;
        if (count > 0) {
            emit(count, [&](int k) { return four ? (k % 2 ? value & 15 : value >> 4) : value; });
        } else if (value == 0) { // end of line
            ++st.row;
            st.x = 0;
            st.pos = in.Pos();
            moved(st);
        } else if (value == 1) { // end of bitmap
            st.pos = in.Pos();
            return RleEnd::EndOfBitmap;
        } else if (value == 2) { // move right and up
            const int dx = in.Next();
            const int dy = in.Next();
            if (dx < 0 || dy < 0)
                return RleEnd::Truncated;
            st.x = std::min(layout.width, st.x + dx);
            st.row = std::min(layout.height, st.row + dy);
            st.pos = in.Pos();
            if (dy > 0)
                moved(st);
        } else { // value pixels given one by one, padded to a 16-bit boundary
            const int bytes = four ? (value + 1) / 2 : value;
            uint8_t data[255];
            for (int k = 0; k < bytes; ++k) {
                const int b = in.Next();
                if (b < 0)
                    return RleEnd::Truncated;
                data[k] = static_cast<uint8_t>(b);
            }
            if (bytes % 2 && in.Next() < 0)
                return RleEnd::Truncated;
            emit(value, [&](int k) {
                return four ? (k % 2 ? data[k / 2] & 15 : data[k / 2] >> 4) : data[k];
            });
        }
    }
    st.pos = in.Pos();
    return RleEnd::Done;
}

// Shared by every thread that computes pixels of one picture; owns the open file.
struct BmpSource {
    BmpSource(int fd, Layout layout) : fd(fd), layout(std::move(layout)) {}
    ~BmpSource() { ::close(fd); }
    BmpSource(const BmpSource&) = delete;
    BmpSource& operator=(const BmpSource&) = delete;

    // Run-length coded data: the decoder's state at the first of every rowsPerCheckpoint rows,
    // noted in one pass the first time pixels are needed.
    bool Indexed() {
        std::call_once(indexOnce, [this] { BuildIndex(); });
        return indexUsable;
    }

    int fd;
    Layout layout;
    int rowsPerCheckpoint = 1;
    std::vector<RleState> checkpoints;

private:
    void BuildIndex() {
        rowsPerCheckpoint = (layout.height + kMaxCheckpoints - 1) / kMaxCheckpoints;
        const int count = (layout.height + rowsPerCheckpoint - 1) / rowsPerCheckpoint;
        RleState st{layout.pixelOffset, 0, 0};
        checkpoints.assign(static_cast<std::size_t>(count), RleState{});
        checkpoints[0] = st;
        int next = 1;
        const RleEnd end = DecodeRle(
            layout, fd, st, layout.height - 1, [](int, int, int) {},
            [&](const RleState& now) {
                while (next < count && next * rowsPerCheckpoint <= now.row)
                    checkpoints[static_cast<std::size_t>(next++)] = now;
            });
        // Rows after the end-of-bitmap mark hold no pixels: their decoding starts at the end.
        while (next < count)
            checkpoints[static_cast<std::size_t>(next++)] = {layout.fileSize, layout.height, 0};
        indexUsable = end != RleEnd::Truncated;
    }

    std::once_flag indexOnce;
    bool indexUsable = false;
};

// One computing thread's buffers.
struct RowBuffers {
    std::vector<uint8_t> stored;  // one stored row, or the indices of a strip of rows
    std::vector<uint8_t> decoded; // one row of RGB
};

void PaletteToRgb(const Layout& layout, const uint8_t* indices, uint8_t* out) {
    const auto entries = layout.palette.size();
    for (int x = 0; x < layout.width; ++x) {
        const Rgb c = indices[x] < entries ? layout.palette[indices[x]] : Rgb{};
        out[3 * x] = c.r;
        out[3 * x + 1] = c.g;
        out[3 * x + 2] = c.b;
    }
}

void StoredRowToRgb(const Layout& layout, const uint8_t* p, uint8_t* out, uint8_t* indices) {
    switch (layout.bitCount) {
    case 1:
        for (int x = 0; x < layout.width; ++x)
            indices[x] = (p[x >> 3] >> (7 - (x & 7))) & 1;
        return PaletteToRgb(layout, indices, out);
    case 4:
        for (int x = 0; x < layout.width; ++x)
            indices[x] = (p[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
        return PaletteToRgb(layout, indices, out);
    case 8:
        return PaletteToRgb(layout, p, out);
    case 24:
        for (int x = 0; x < layout.width; ++x) {
            out[3 * x] = p[3 * x + 2];
            out[3 * x + 1] = p[3 * x + 1];
            out[3 * x + 2] = p[3 * x];
        }
        return;
    default: // 16 and 32 bits: packed by masks
        for (int x = 0; x < layout.width; ++x) {
            const uint32_t v = layout.bitCount == 16 ? U16(p + 2 * x) : U32(p + 4 * x);
            out[3 * x] = layout.red.Of(v);
            out[3 * x + 1] = layout.green.Of(v);
            out[3 * x + 2] = layout.blue.Of(v);
        }
        return;
    }
}

void CopyIntoRegion(VipsRegion* region, int y, const uint8_t* rgb) {
    const VipsRect& r = region->valid;
    std::copy_n(rgb + 3 * std::size_t(r.left), 3 * std::size_t(r.width),
                VIPS_REGION_ADDR(region, r.left, y));
}

int GenerateUncompressed(VipsRegion* region, BmpSource& source, RowBuffers& rows) {
    const Layout& layout = source.layout;
    const VipsRect& r = region->valid;
    rows.stored.resize(static_cast<std::size_t>(std::max<uint64_t>(layout.rowBytes, layout.width)));
    rows.decoded.resize(3 * std::size_t(layout.width));
    std::vector<uint8_t> indices(static_cast<std::size_t>(layout.width));
    for (int y = r.top; y < r.top + r.height; ++y) {
        const int stored = layout.topDown ? y : layout.height - 1 - y;
        const uint64_t at = layout.pixelOffset + layout.stride * uint64_t(stored);
        if (!ReadAt(source.fd, rows.stored.data(), layout.rowBytes, at)) {
            vips_error("bmpload", "%s", "the bitmap's rows cannot be read");
            return -1;
        }
        StoredRowToRgb(layout, rows.stored.data(), rows.decoded.data(), indices.data());
        CopyIntoRegion(region, y, rows.decoded.data());
    }
    return 0;
}

int GenerateRunLength(VipsRegion* region, BmpSource& source, RowBuffers& rows) {
    if (!source.Indexed()) {
        vips_error("bmpload", "%s", "the bitmap's coded data ends early");
        return -1;
    }
    const Layout& layout = source.layout;
    const VipsRect& r = region->valid;
    // The strip's rows in stored order: the picture's bottom row is stored first.
    const int low = layout.height - r.top - r.height;
    const int high = layout.height - 1 - r.top;
    const auto width = std::size_t(layout.width);
    rows.stored.assign(width * std::size_t(r.height), 0);
    rows.decoded.resize(3 * width);
    RleState st = source.checkpoints[static_cast<std::size_t>(low / source.rowsPerCheckpoint)];
    const RleEnd end = DecodeRle(
        layout, source.fd, st, high,
        [&](int row, int x, int index) {
            if (row >= low)
                rows.stored[std::size_t(row - low) * width + std::size_t(x)] =
                    static_cast<uint8_t>(index);
        },
        [](const RleState&) {});
    if (end == RleEnd::Truncated) {
        vips_error("bmpload", "%s", "the bitmap's coded data cannot be read");
        return -1;
    }
    for (int y = r.top; y < r.top + r.height; ++y) {
        const int stored = layout.height - 1 - y;
        PaletteToRgb(layout, rows.stored.data() + std::size_t(stored - low) * width,
                     rows.decoded.data());
        CopyIntoRegion(region, y, rows.decoded.data());
    }
    return 0;
}

void* StartRows(VipsImage*, void*, void*) {
    return new (std::nothrow) RowBuffers;
}

int GenerateRows(VipsRegion* region, void* seq, void* a, void*, gboolean*) {
    try {
        auto& source = *static_cast<BmpSource*>(a);
        auto& rows = *static_cast<RowBuffers*>(seq);
        return source.layout.RunLength() ? GenerateRunLength(region, source, rows)
                                         : GenerateUncompressed(region, source, rows);
    } catch (...) {
        vips_error("bmpload", "%s", "out of memory");
        return -1;
    }
}

int StopRows(void* seq, void*, void*) {
    delete static_cast<RowBuffers*>(seq);
    return 0;
}

void FreeSource(VipsImage*, gpointer source) {
    delete static_cast<BmpSource*>(source);
}

// The open file and its layout; the file is closed when its layout cannot be read.
std::unique_ptr<BmpSource> OpenSource(const std::string& path, int64_t maxPixels) {
    // O_NONBLOCK: a pipe put in the file's place after the caller's check cannot hold us.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    std::optional<Layout> layout;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        layout = ReadLayout(fd, static_cast<uint64_t>(info.st_size), maxPixels);
    if (!layout) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<BmpSource>(fd, std::move(*layout));
}

} // namespace

bool BmpDataComplete(const std::string& path) {
    const std::unique_ptr<BmpSource> source = OpenSource(path, INT64_MAX);
    return source && (!source->layout.RunLength() || source->Indexed());
}

std::optional<vips::VImage> OpenBmp(const std::string& path, int64_t maxPixels) {
    std::unique_ptr<BmpSource> source = OpenSource(path, maxPixels);
    if (!source)
        return std::nullopt;
    const Layout& l = source->layout;

    VipsImage* image = vips_image_new();
    vips_image_init_fields(image, l.width, l.height, 3, VIPS_FORMAT_UCHAR, VIPS_CODING_NONE,
                           VIPS_INTERPRETATION_sRGB, l.xres, l.yres);
    if (!l.profile.empty())
        vips_image_set_blob_copy(image, VIPS_META_ICC_NAME, l.profile.data(), l.profile.size());
    // The picture is freed with its image, whichever thread lets the image go last.
    BmpSource* shared = source.release();
    g_signal_connect(image, "close", G_CALLBACK(FreeSource), shared);
    if (vips_image_pipelinev(image, VIPS_DEMAND_STYLE_THINSTRIP, nullptr) != 0 ||
        vips_image_generate(image, StartRows, GenerateRows, StopRows, shared, nullptr) != 0) {
        g_object_unref(image);
        ClearVipsError();
        return std::nullopt;
    }
    // Rows are made whole, so whoever asks for a small tile gets it from a few strips kept
    // whole across the picture, not from decoding a row per tile.
    try {
        return vips::VImage(image).tilecache(vips::VImage::option()
                                                 ->set("tile_width", std::min(l.width, kWidestTile))
                                                 ->set("tile_height", kStripRows)
                                                 ->set("max_tiles", kStripsKept)
                                                 ->set("threaded", true));
    } catch (const vips::VError&) {
        ClearVipsError();
        return std::nullopt;
    }
}

} // namespace pixkit
