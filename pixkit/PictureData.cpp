#include "pixkit/PictureData.h"

#include "pixkit/BmpReader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>
#include <zlib.h>

namespace pixkit {

namespace {

uint32_t BigEndian32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

// Bytes of filtered image data for a picture of the given size: each row is a filter byte and
// its pixels.
uint64_t RowData(uint64_t width, uint64_t height, uint64_t bitsPerPixel) {
    if (width == 0 || height == 0)
        return 0;
    return height * (1 + (width * bitsPerPixel + 7) / 8);
}

uint64_t ExpectedData(uint32_t width, uint32_t height, int depth, int colourType, bool adam7) {
    int channels = 0;
    switch (colourType) {
    case 0:
    case 3:
        channels = 1;
        break;
    case 2:
        channels = 3;
        break;
    case 4:
        channels = 2;
        break;
    case 6:
        channels = 4;
        break;
    default:
        return 0;
    }
    const uint64_t bits = uint64_t(channels) * uint64_t(depth);
    if (!adam7)
        return RowData(width, height, bits);
    // The seven passes of the interlaced order: first column and row, and their steps.
    static constexpr int kPass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                        {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    uint64_t total = 0;
    for (const auto& p : kPass) {
        const uint64_t w = width > uint32_t(p[0]) ? (width - p[0] + p[2] - 1) / p[2] : 0;
        const uint64_t h = height > uint32_t(p[1]) ? (height - p[1] + p[3] - 1) / p[3] : 0;
        total += RowData(w, h, bits);
    }
    return total;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Reads a file front to back through a buffer.
class Bytes {
public:
    explicit Bytes(std::FILE* file) : m_file(file), m_buffer(64 * 1024) {}
    // The next byte, -1 at the end.
    int Next() {
        if (m_at == m_size && !Fill())
            return -1;
        return m_buffer[m_at++];
    }
    // Skips count bytes; false when the file ends first.
    bool Skip(std::size_t count) {
        while (count > 0) {
            if (m_at == m_size && !Fill())
                return false;
            const std::size_t step = std::min(count, m_size - m_at);
            m_at += step;
            count -= step;
        }
        return true;
    }
    // Moves to the next 0xFF byte and past it; false when there is none.
    bool PastNextFF() {
        for (;;) {
            if (m_at == m_size && !Fill())
                return false;
            const void* ff = std::memchr(m_buffer.data() + m_at, 0xFF, m_size - m_at);
            if (ff) {
                m_at =
                    static_cast<std::size_t>(static_cast<const uint8_t*>(ff) - m_buffer.data()) + 1;
                return true;
            }
            m_at = m_size;
        }
    }

private:
    bool Fill() {
        m_size = std::fread(m_buffer.data(), 1, m_buffer.size(), m_file);
        m_at = 0;
        return m_size > 0;
    }
    std::FILE* m_file;
    std::vector<uint8_t> m_buffer;
    std::size_t m_size = 0;
    std::size_t m_at = 0;
};

// Walks the marker segments (skipped by their lengths) and the coded data between them, where
// 0xFF is followed by 0 or a restart mark, up to an end-of-image mark after the first scan.
bool JpegDataComplete(const std::string& path) {
    File file(std::fopen(path.c_str(), "rbe"));
    if (!file)
        return false;
    Bytes in(file.get());
    if (in.Next() != 0xFF || in.Next() != 0xD8)
        return false;
    bool scanning = false;
    for (;;) {
        if (!in.PastNextFF())
            return false;
        int marker = in.Next();
        while (marker == 0xFF)
            marker = in.Next();
        if (marker < 0)
            return false;
        if (marker == 0xD9)
            return scanning;
        if (marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
            continue; // a stuffed byte or a restart mark: no length follows
        const int high = in.Next();
        const int low = in.Next();
        if (high < 0 || low < 0 || (high << 8 | low) < 2 ||
            !in.Skip(std::size_t((high << 8 | low) - 2)))
            return false;
        if (marker == 0xDA)
            scanning = true;
    }
}

bool PngDataComplete(const std::string& path) {
    File file(std::fopen(path.c_str(), "rbe"));
    if (!file)
        return false;
    std::array<uint8_t, 8> signature{};
    if (std::fread(signature.data(), 1, 8, file.get()) != 8)
        return false;

    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return false;
    std::vector<uint8_t> in(64 * 1024);
    std::vector<uint8_t> out(64 * 1024);
    uint64_t expected = 0;
    uint64_t inflated = 0;
    bool header = false;
    bool ended = false;
    bool damaged = false;
    while (!ended && !damaged) {
        std::array<uint8_t, 8> chunk{};
        if (std::fread(chunk.data(), 1, 8, file.get()) != 8)
            break;
        uint64_t length = BigEndian32(chunk.data());
        const uint32_t type = BigEndian32(chunk.data() + 4);
        if (type == 0x49484452 /* IHDR */ && length == 13) {
            std::array<uint8_t, 13> ihdr{};
            if (std::fread(ihdr.data(), 1, 13, file.get()) != 13)
                break;
            expected = ExpectedData(BigEndian32(ihdr.data()), BigEndian32(ihdr.data() + 4), ihdr[8],
                                    ihdr[9], ihdr[12] == 1);
            header = true;
            length = 0;
        } else if (type == 0x49444154 /* IDAT */) {
            while (length > 0 && !ended && !damaged) {
                const std::size_t want =
                    static_cast<std::size_t>(std::min<uint64_t>(length, in.size()));
                const std::size_t got = std::fread(in.data(), 1, want, file.get());
                if (got == 0) {
                    damaged = true;
                    break;
                }
                length -= got;
                zs.next_in = in.data();
                zs.avail_in = static_cast<uInt>(got);
                // On while input is left, or while the output filled up and more may follow.
                do {
                    zs.next_out = out.data();
                    zs.avail_out = static_cast<uInt>(out.size());
                    const int status = inflate(&zs, Z_NO_FLUSH);
                    inflated += out.size() - zs.avail_out;
                    if (status == Z_STREAM_END)
                        ended = true;
                    else if (status != Z_OK && status != Z_BUF_ERROR)
                        damaged = true;
                } while ((zs.avail_in > 0 || zs.avail_out == 0) && !ended && !damaged);
            }
        } else if (type == 0x49454E44 /* IEND */) {
            break;
        }
        // The rest of the chunk and its checksum.
        if (std::fseek(file.get(), static_cast<long>(length + 4), SEEK_CUR) != 0)
            break;
    }
    inflateEnd(&zs);
    return header && !damaged && expected > 0 && inflated >= expected;
}

} // namespace

bool PictureDataComplete(const std::string& path, PictureFormat format) {
    switch (format) {
    case PictureFormat::Jpeg:
        return JpegDataComplete(path);
    case PictureFormat::Png:
        return PngDataComplete(path);
    case PictureFormat::Bmp:
        return BmpDataComplete(path);
    default:
        return true;
    }
}

} // namespace pixkit
