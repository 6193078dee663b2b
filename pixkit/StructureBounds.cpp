#include "pixkit/StructureBounds.h"

#include <array>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pixkit {

namespace {

uint32_t BigEndian32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

uint64_t BigEndian64(const uint8_t* p) {
    return uint64_t{BigEndian32(p)} << 32 | BigEndian32(p + 4);
}

// A regular file opened for reading by position, with its size; never waits on a pipe.
class PositionedFile {
public:
    explicit PositionedFile(const std::string& path)
        : m_fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
        struct stat info {};
        if (m_fd >= 0 && ::fstat(m_fd, &info) == 0 && S_ISREG(info.st_mode))
            m_size = static_cast<uint64_t>(info.st_size);
    }
    ~PositionedFile() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    PositionedFile(const PositionedFile&) = delete;
    PositionedFile& operator=(const PositionedFile&) = delete;

    bool Open() const { return m_fd >= 0 && m_size > 0; }
    uint64_t Size() const { return m_size; }
    // Reads exactly count bytes at offset; false when the file ends first.
    bool ReadAt(uint64_t offset, uint8_t* into, std::size_t count) const {
        return offset + count <= m_size &&
               ::pread(m_fd, into, count, static_cast<off_t>(offset)) == ssize_t(count);
    }

private:
    int m_fd = -1;
    uint64_t m_size = 0;
};

constexpr uint32_t FourCc(const char (&name)[5]) {
    return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 |
           uint32_t(uint8_t(name[2])) << 8 | uint32_t(uint8_t(name[3]));
}

struct Box {
    uint32_t type = 0;
    uint64_t body = 0; // where its content starts
    uint64_t end = 0;  // where the next box starts
};

// The box at offset within [offset, limit); false when its header or size does not fit there.
bool ReadBox(const PositionedFile& file, uint64_t offset, uint64_t limit, Box& box) {
    std::array<uint8_t, 16> head{};
    if (offset + 8 > limit || !file.ReadAt(offset, head.data(), 8))
        return false;
    uint64_t size = BigEndian32(head.data());
    box.type = BigEndian32(head.data() + 4);
    box.body = offset + 8;
    if (size == 1) {
        if (offset + 16 > limit || !file.ReadAt(offset + 8, head.data() + 8, 8))
            return false;
        size = BigEndian64(head.data() + 8);
        box.body = offset + 16;
    } else if (size == 0) {
        size = limit - offset; // to the end of its container
    }
    if (size < box.body - offset || size > limit - offset)
        return false;
    box.end = offset + size;
    return true;
}

// The first box of the given type among those in [offset, limit).
bool FindBox(const PositionedFile& file, uint64_t offset, uint64_t limit, uint32_t type, Box& found,
             bool& damaged) {
    while (offset < limit) {
        Box box;
        if (!ReadBox(file, offset, limit, box)) {
            damaged = true;
            return false;
        }
        if (box.type == type) {
            found = box;
            return true;
        }
        offset = box.end;
    }
    return false;
}

} // namespace

StructureCheck CheckPngChunks(const std::string& path) {
    const PositionedFile file(path);
    if (!file.Open())
        return StructureCheck::Damaged;
    uint64_t metadata = 0;
    for (uint64_t at = 8; at < file.Size();) {
        std::array<uint8_t, 8> head{};
        if (!file.ReadAt(at, head.data(), head.size()))
            return StructureCheck::Damaged;
        const uint64_t length = BigEndian32(head.data());
        const uint32_t type = BigEndian32(head.data() + 4);
        if (length > 0x7FFF'FFFF)
            return StructureCheck::Damaged;
        const uint64_t end = at + 12 + length;
        if (type == FourCc("IDAT")) {
            // Image data cut short is for the decoder and the data check to find.
            if (end > file.Size())
                return StructureCheck::Sound;
        } else {
            if (end > file.Size())
                return StructureCheck::Damaged;
            metadata += length;
            if (metadata > kMaxPngMetadataBytes)
                return StructureCheck::TooLarge;
        }
        if (type == FourCc("IEND"))
            break;
        at = end;
    }
    return StructureCheck::Sound;
}

StructureCheck CheckHeifItems(const std::string& path) {
    const PositionedFile file(path);
    if (!file.Open())
        return StructureCheck::Damaged;
    bool damaged = false;
    Box meta;
    if (!FindBox(file, 0, file.Size(), FourCc("meta"), meta, damaged))
        return damaged ? StructureCheck::Damaged : StructureCheck::Sound;
    // The metadata box is a full box: its version and flags come before its boxes.
    Box itemInfo;
    if (!FindBox(file, meta.body + 4, meta.end, FourCc("iinf"), itemInfo, damaged))
        return damaged ? StructureCheck::Damaged : StructureCheck::Sound;
    std::array<uint8_t, 8> head{};
    if (itemInfo.body + 6 > itemInfo.end || !file.ReadAt(itemInfo.body, head.data(), 8))
        return StructureCheck::Damaged;
    const uint32_t count =
        head[0] == 0 ? uint32_t{head[4]} << 8 | head[5] : BigEndian32(head.data() + 4);
    return count > kMaxHeifItems ? StructureCheck::TooManyParts : StructureCheck::Sound;
}

} // namespace pixkit
