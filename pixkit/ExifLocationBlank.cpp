#include "pixkit/ExifLocationBlank.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace pixkit {

namespace {

constexpr uint16_t kGpsDirectoryTag = 0x8825;
constexpr uint16_t kExifDirectoryTag = 0x8769;
constexpr uint16_t kMakerNoteTag = 0x927c;
constexpr uint16_t kThumbnailOffsetTag = 0x0201;
constexpr uint16_t kThumbnailLengthTag = 0x0202;
constexpr std::size_t kEntryBytes = 12;
// More directories than any camera writes: a block that claims more is refused.
constexpr int kMostDirectories = 16;

class TiffBlock {
public:
    TiffBlock(unsigned char* data, std::size_t size, bool makerNote)
        : m_data(data), m_size(size), m_makerNote(makerNote) {}

    bool ReadHeader(uint32_t& firstDirectory) {
        if (m_size < 8)
            return false;
        if (m_data[0] == 'I' && m_data[1] == 'I')
            m_littleEndian = true;
        else if (m_data[0] == 'M' && m_data[1] == 'M')
            m_littleEndian = false;
        else
            return false;
        return U16(2) == 42 && (firstDirectory = U32(4), true);
    }

    bool Fits(uint64_t offset, uint64_t length) const {
        return offset <= m_size && length <= m_size - offset;
    }
    uint16_t U16(std::size_t at) const {
        return m_littleEndian ? uint16_t(m_data[at] | m_data[at + 1] << 8)
                              : uint16_t(m_data[at] << 8 | m_data[at + 1]);
    }
    uint32_t U32(std::size_t at) const {
        const uint32_t b0 = m_data[at], b1 = m_data[at + 1], b2 = m_data[at + 2],
                       b3 = m_data[at + 3];
        return m_littleEndian ? b0 | b1 << 8 | b2 << 16 | b3 << 24
                              : b0 << 24 | b1 << 16 | b2 << 8 | b3;
    }
    void Zero(std::size_t at, std::size_t length) { std::memset(m_data + at, 0, length); }
    void PutU16(std::size_t at, uint16_t value) {
        m_data[at + (m_littleEndian ? 0 : 1)] = static_cast<unsigned char>(value);
        m_data[at + (m_littleEndian ? 1 : 0)] = static_cast<unsigned char>(value >> 8);
    }

    // The directory at offset: its entry count, checked to lie in the block with its next link.
    bool Directory(uint32_t offset, uint16_t& count) const {
        if (!Fits(offset, 2))
            return false;
        count = U16(offset);
        return Fits(offset, 2 + uint64_t{count} * kEntryBytes + 4);
    }

    // Where an entry's value lies and how long it is; false for a type of no known size or a
    // value outside the block.
    bool Value(std::size_t entry, std::size_t& at, std::size_t& length) const {
        static const uint8_t kTypeBytes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
        const uint16_t type = U16(entry + 2);
        if (type == 0 || type >= sizeof(kTypeBytes))
            return false;
        const uint64_t bytes = uint64_t{U32(entry + 4)} * kTypeBytes[type];
        const uint64_t offset = bytes <= 4 ? entry + 8 : U32(entry + 8);
        if (!Fits(offset, bytes))
            return false;
        at = static_cast<std::size_t>(offset);
        length = static_cast<std::size_t>(bytes);
        return true;
    }

    // Every entry of the directory and every value it points to zeroed, and no entry left.
    bool Empty(uint32_t offset) {
        uint16_t count = 0;
        if (!Directory(offset, count))
            return false;
        for (uint16_t i = 0; i < count; ++i) {
            const std::size_t entry = offset + 2 + std::size_t{i} * kEntryBytes;
            std::size_t at = 0, length = 0;
            if (Value(entry, at, length))
                Zero(at, length);
            Zero(entry, kEntryBytes);
        }
        PutU16(offset, 0);
        return true;
    }

    // The directory without its entry at index: those after it move up, with the link to the
    // next directory, and the bytes freed at its end are zeroed.
    void RemoveEntry(uint32_t offset, uint16_t index) {
        uint16_t count = 0;
        if (!Directory(offset, count) || index >= count)
            return;
        const std::size_t entry = offset + 2 + std::size_t{index} * kEntryBytes;
        const std::size_t end = offset + 2 + std::size_t{count} * kEntryBytes + 4;
        std::memmove(m_data + entry, m_data + entry + kEntryBytes, end - entry - kEntryBytes);
        Zero(end - kEntryBytes, kEntryBytes);
        PutU16(offset, static_cast<uint16_t>(count - 1));
    }

    // The directory's GPS directory emptied and its maker note zeroed, through its EXIF
    // directory too; the offset of the directory that follows it.
    bool Blank(uint32_t offset, uint32_t& next, int depth = 0) {
        uint16_t count = 0;
        if (depth > 1 || !Directory(offset, count) || ++m_directories > kMostDirectories)
            return false;
        for (uint16_t i = 0; i < count; ++i) {
            const std::size_t entry = offset + 2 + std::size_t{i} * kEntryBytes;
            const uint16_t tag = U16(entry);
            if (tag == kGpsDirectoryTag) {
                if (!Empty(U32(entry + 8)))
                    return false;
                RemoveEntry(offset, i);
                --count;
                --i;
            } else if (tag == kExifDirectoryTag) {
                uint32_t ignored = 0;
                if (!Blank(U32(entry + 8), ignored, depth + 1))
                    return false;
            } else if (tag == kMakerNoteTag && m_makerNote) {
                std::size_t at = 0, length = 0;
                if (!Value(entry, at, length))
                    return false;
                Zero(at, length);
            }
        }
        next = U32(offset + 2 + std::size_t{count} * kEntryBytes);
        return true;
    }

    // The thumbnail's picture zeroed, as far as it lies in the block.
    void ZeroThumbnail(uint32_t offset) {
        uint16_t count = 0;
        if (!Directory(offset, count))
            return;
        uint32_t start = 0, length = 0;
        for (uint16_t i = 0; i < count; ++i) {
            const std::size_t entry = offset + 2 + std::size_t{i} * kEntryBytes;
            if (U16(entry) == kThumbnailOffsetTag)
                start = U32(entry + 8);
            else if (U16(entry) == kThumbnailLengthTag)
                length = U32(entry + 8);
        }
        if (length && Fits(start, length))
            Zero(start, length);
    }

    void Unlink(uint32_t directory) {
        uint16_t count = 0;
        if (Directory(directory, count))
            Zero(directory + 2 + std::size_t{count} * kEntryBytes, 4);
    }

private:
    unsigned char* m_data;
    std::size_t m_size;
    bool m_littleEndian = true;
    bool m_makerNote; // the maker note goes too
    int m_directories = 0;
};

bool Blank(unsigned char* tiff, std::size_t size, bool makerNote) {
    TiffBlock block(tiff, size, makerNote);
    uint32_t first = 0;
    if (!block.ReadHeader(first))
        return false;
    uint32_t thumbnail = 0;
    if (!block.Blank(first, thumbnail))
        return false;
    if (thumbnail == 0)
        return true;
    // The thumbnail's directory: its own GPS directory emptied, its picture (a JPEG with
    // metadata of its own) zeroed, and the directory unlinked, so no reader looks for it.
    uint32_t ignored = 0;
    if (!block.Blank(thumbnail, ignored))
        return false;
    block.ZeroThumbnail(thumbnail);
    if (!block.Empty(thumbnail))
        return false;
    block.Unlink(first);
    return true;
}

} // namespace

bool BlankExifLocation(unsigned char* tiff, std::size_t size) {
    return Blank(tiff, size, true);
}

bool ExifCarriesLocation(const unsigned char* tiff, std::size_t size) {
    std::vector<unsigned char> copy(tiff, tiff + size);
    // A block that cannot be followed may tell anything.
    return !Blank(copy.data(), copy.size(), false) || !std::equal(copy.begin(), copy.end(), tiff);
}

} // namespace pixkit
