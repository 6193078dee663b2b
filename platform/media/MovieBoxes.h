// The structure of MP4/MOV/3GP (ISO base media) and Matroska/WebM files, walked before
// libavformat reads them. Header-only and free of Qt and FFmpeg, like the AVI header walk.
//
// libavformat's MOV reader allocates the sample tables a track's boxes claim (sample sizes,
// chunk offsets, key frames, ...) from their entry counts before it reads a single entry: a
// 72-byte file has made it allocate over a gigabyte. Its Matroska reader checks an element
// against the one that contains it, but not the outermost ones against the file. This walk
// refuses a file whose boxes or elements claim more than their container holds, or whose
// tables count more entries than their box has room for, before the reader sees it.
// read(pos, buffer, count) answers the number of bytes read.
#pragma once

#include <cstdint>
#include <cstring>

namespace platform::media::movie {

enum class Container { None, Iso, Matroska };

// The kind of movie file by its first 12 bytes. An ISO file starts with one of the boxes a
// movie starts with; HEIF pictures are ISO files too, and the caller tells them apart by name.
inline Container SniffContainer(const unsigned char* head, int count) {
    if (count >= 4 && std::memcmp(head, "\x1A\x45\xDF\xA3", 4) == 0)
        return Container::Matroska;
    if (count < 8)
        return Container::None;
    static const char* const kFirstBoxes[] = {"ftyp", "moov", "mdat", "free", "skip", "wide"};
    for (const char* box : kFirstBoxes)
        if (std::memcmp(head + 4, box, 4) == 0)
            return Container::Iso;
    return Container::None;
}

inline uint32_t Be32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline uint64_t Be64(const unsigned char* p) {
    return uint64_t(Be32(p)) << 32 | Be32(p + 4);
}

template <typename Read> class IsoWalk {
public:
    IsoWalk(const Read& read, int64_t length, int maxBoxes)
        : m_read(read), m_length(length), m_left(maxBoxes) {}

    bool Fits() { return Boxes(0, m_length, 0); }

private:
    static constexpr int kMaxDepth = 16;
    static constexpr int64_t kMostInflation = 1032; // deflate's largest ratio

    bool Bytes(int64_t pos, unsigned char* buffer, int count) const {
        return pos >= 0 && pos + count <= m_length && m_read(pos, buffer, count) == count;
    }

    static bool Is(const unsigned char* type, const char* name) {
        return std::memcmp(type, name, 4) == 0;
    }

    // The boxes from begin to end: each within it, each container's boxes within that one.
    bool Boxes(int64_t begin, int64_t end, int depth) {
        if (depth > kMaxDepth)
            return false;
        int64_t pos = begin;
        while (end - pos >= 8) {
            if (--m_left < 0)
                return false;
            unsigned char head[16];
            if (!Bytes(pos, head, 8))
                return false;
            int64_t size = Be32(head);
            int64_t header = 8;
            if (size == 1) {
                if (end - pos < 16 || !Bytes(pos + 8, head + 8, 8) || Be64(head + 8) > INT64_MAX)
                    return false;
                size = int64_t(Be64(head + 8));
                header = 16;
            } else if (size == 0) {
                size = end - pos; // the rest of its container
            }
            if (size < header || size > end - pos)
                return false;
            const unsigned char* type = head + 4;
            const int64_t data = pos + header;
            const int64_t dataEnd = pos + size;
            if (IsContainer(type)) {
                if (!Boxes(data, dataEnd, depth + 1))
                    return false;
            } else if (!TableFits(type, data, dataEnd - data)) {
                return false;
            }
            pos = dataEnd;
        }
        return true;
    }

    static bool IsContainer(const unsigned char* type) {
        static const char* const kContainers[] = {"moov", "trak", "mdia", "minf", "stbl", "edts",
                                                  "mvex", "moof", "traf", "mfra", "cmov"};
        for (const char* name : kContainers)
            if (Is(type, name))
                return true;
        return false;
    }

    // Whether a sample table's entries fit its box. Each table starts with a version and flags.
    bool TableFits(const unsigned char* type, int64_t data, int64_t size) const {
        int64_t countAt = 4;
        int64_t entry = 0;
        unsigned char head[16] = {};
        const int headBytes = int(size < 16 ? size : 16);
        if (headBytes > 0 && !Bytes(data, head, headBytes))
            return false;
        if (Is(type, "stts") || Is(type, "ctts") || Is(type, "co64")) {
            entry = 8;
        } else if (Is(type, "stsc")) {
            entry = 12;
        } else if (Is(type, "stco") || Is(type, "stss") || Is(type, "stps")) {
            entry = 4;
        } else if (Is(type, "stsz")) {
            if (size >= 8 && Be32(head + 4) != 0)
                return true; // one size for every sample: no table
            countAt = 8;
            entry = 4;
        } else if (Is(type, "stz2")) {
            countAt = 8;
            if (size < 8)
                return false;
            // Field sizes of 4, 8 or 16 bits: the count in half bytes.
            const int64_t halves = head[7] / 4;
            if (size < 12 || halves <= 0)
                return false;
            return int64_t(Be32(head + 8)) * halves <= (size - 12) * 2;
        } else if (Is(type, "sbgp")) {
            countAt = head[0] == 1 ? 12 : 8;
            entry = 8;
        } else if (Is(type, "cmvd")) {
            // A compressed movie box: the size it inflates to, then the deflated bytes, which
            // inflate a thousandfold at most.
            if (size < 4)
                return false;
            return int64_t(Be32(head)) <= (size - 4) * kMostInflation + 1024;
        } else if (Is(type, "senc")) {
            if (size < 8)
                return false;
            return int64_t(Be32(head + 4)) <= m_length; // a sample takes a byte at least
        } else if (Is(type, "saiz")) {
            const int64_t at = (head[3] & 1) ? 12 : 4; // after the scheme, when flagged
            if (size < at + 5 || !Bytes(data + at, head, 5))
                return false;
            const int64_t count = Be32(head + 1);
            return head[0] != 0 ? count <= m_length : count <= size - at - 5;
        } else if (Is(type, "tfra")) {
            if (size < 16)
                return false;
            const int64_t lengths = head[11];
            entry = (head[0] == 1 ? 16 : 8) + ((lengths >> 4) & 3) + ((lengths >> 2) & 3) +
                    (lengths & 3) + 3;
            countAt = 12;
        } else if (Is(type, "trun")) {
            const uint32_t flags = uint32_t(head[1]) << 16 | uint32_t(head[2]) << 8 | head[3];
            const int64_t before =
                8 + ((flags & 0x1) ? 4 : 0) + ((flags & 0x4) ? 4 : 0); // offset, first flags
            entry = 4 * (((flags >> 8) & 1) + ((flags >> 9) & 1) + ((flags >> 10) & 1) +
                         ((flags >> 11) & 1));
            if (size < 8)
                return false;
            const int64_t count = Be32(head + 4);
            // Samples of no stated size still each take a byte of the file at least.
            return count <= m_length && count * entry <= size - before;
        } else {
            return true;
        }
        if (size < countAt + 4)
            return false;
        const int64_t count = Be32(head + countAt);
        return count * entry <= size - countAt - 4;
    }

    const Read& m_read;
    int64_t m_length;
    int m_left;
};

// Whether every box of an ISO base media file lies within its container and the file, and
// every sample table within its box. At most maxBoxes boxes are walked; a file of more is
// refused.
template <typename Read> bool IsoBoxesFit(const Read& read, int64_t length, int maxBoxes) {
    return IsoWalk<Read>(read, length, maxBoxes).Fits();
}

template <typename Read> class EbmlWalk {
public:
    EbmlWalk(const Read& read, int64_t length, int maxElements)
        : m_read(read), m_length(length), m_left(maxElements) {}

    bool Fits() {
        int64_t pos = 0;
        while (m_length - pos >= 2) {
            Element e;
            if (!Next(pos, m_length, &e))
                return false;
            if (e.id == kSegment) {
                if (!Segment(e.data, e.unknown ? m_length : e.end))
                    return false;
            }
            if (e.unknown)
                return true;
            pos = e.end;
        }
        return true;
    }

private:
    static constexpr uint32_t kSegment = 0x18538067;
    static constexpr uint32_t kCluster = 0x1F43B675;

    struct Element {
        uint32_t id = 0;
        int64_t data = 0;
        int64_t end = 0;
        bool unknown = false; // a size left open: up to its parent's end or the next sibling
    };

    // A variable-length number of 1 to 8 bytes; the marker bit is dropped when asked.
    bool Number(int64_t pos, int64_t end, bool keepMarker, uint64_t* value, int* length,
                bool* allOnes) const {
        unsigned char bytes[8];
        if (pos >= end || m_read(pos, bytes, 1) != 1)
            return false;
        int n = 1;
        while (n <= 8 && !(bytes[0] & (0x80 >> (n - 1))))
            ++n;
        if (n > 8 || pos + n > end || (n > 1 && m_read(pos + 1, bytes + 1, n - 1) != n - 1))
            return false;
        uint64_t v = keepMarker ? bytes[0] : bytes[0] & (0xFF >> n);
        bool ones = (bytes[0] | (0xFF << (8 - n))) == 0xFF;
        for (int i = 1; i < n; ++i) {
            v = v << 8 | bytes[i];
            ones = ones && bytes[i] == 0xFF;
        }
        *value = v;
        *length = n;
        if (allOnes)
            *allOnes = ones;
        return true;
    }

    bool Next(int64_t pos, int64_t end, Element* e) {
        if (--m_left < 0)
            return false;
        uint64_t id = 0, size = 0;
        int idLength = 0, sizeLength = 0;
        bool unknown = false;
        if (!Number(pos, end, true, &id, &idLength, nullptr) || idLength > 4 ||
            !Number(pos + idLength, end, false, &size, &sizeLength, &unknown))
            return false;
        e->id = uint32_t(id);
        e->data = pos + idLength + sizeLength;
        e->unknown = unknown;
        if (unknown)
            return e->id == kSegment || e->id == kCluster;
        if (size > uint64_t(end - e->data))
            return false;
        e->end = e->data + int64_t(size);
        return true;
    }

    static bool IsTopLevel(uint32_t id) {
        switch (id) {
        case kCluster:
        case 0x114D9B74: // SeekHead
        case 0x1549A966: // Info
        case 0x1654AE6B: // Tracks
        case 0x1C53BB6B: // Cues
        case 0x1941A469: // Attachments
        case 0x1043A770: // Chapters
        case 0x1254C367: // Tags
            return true;
        default:
            return false;
        }
    }

    // The segment's elements; a cluster of open size is walked into, as it is only ended by
    // the next element of the segment's level.
    bool Segment(int64_t begin, int64_t end) {
        int64_t pos = begin;
        while (end - pos >= 2) {
            Element e;
            if (!Next(pos, end, &e))
                return false;
            if (!e.unknown) {
                pos = e.end;
                continue;
            }
            pos = e.data;
            while (end - pos >= 2) {
                Element child;
                if (!Next(pos, end, &child))
                    return false;
                if (IsTopLevel(child.id))
                    break;
                if (child.unknown)
                    return false;
                pos = child.end;
            }
        }
        return true;
    }

    const Read& m_read;
    int64_t m_length;
    int m_left;
};

// Whether every element of a Matroska file at the level of its segment lies within the segment
// and the file, and every element of a cluster of open size within the file. At most
// maxElements elements are walked; a file of more is refused.
template <typename Read> bool EbmlElementsFit(const Read& read, int64_t length, int maxElements) {
    return EbmlWalk<Read>(read, length, maxElements).Fits();
}

} // namespace platform::media::movie
