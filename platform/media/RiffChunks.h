// The header chunks of an AVI file, walked before libavformat reads them. Header-only and free of
// Qt and FFmpeg, so the imaging library's format probe checks files the same way as the engine.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace platform::media::riff {

inline uint32_t Le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint32_t Le16(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

constexpr uint32_t Tag(const char (&code)[5]) {
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 |
           uint32_t(uint8_t(code[2])) << 16 | uint32_t(uint8_t(code[3])) << 24;
}

// libavformat's AVI reader allocates what some header chunks claim (stream names and other text,
// codec data, INFO entries) before it finds that the file holds less. Its walk is flat, not a
// tree: a list takes its 12 header bytes and its chunks follow; each chunk takes as many bytes as
// the reader consumes of it, padded to an even length or not depending on its kind; the walk is
// not bounded by the RIFF size the file declares, and it ends at the first 'movi' list. This walk
// follows the reader's rules, kind by kind, so it sees the chunks the reader will see; one among
// them that claims more than the file holds refuses the file. The frame data may run past the
// end: a cut-off file still plays up to where it was cut. read(pos, buffer, count) gives the
// bytes read. At most maxChunks chunks are walked; a header of more is refused.
template <typename Read> class HeaderWalk {
public:
    HeaderWalk(const Read& read, int64_t length) : m_read(read), m_length(length) {}

    bool Fits(int maxChunks) {
        int64_t pos = 12; // after RIFF, its size and 'AVI '
        for (int chunks = 0; chunks < maxChunks; ++chunks) {
            unsigned char head[8];
            if (pos + 8 > m_length)
                return true; // the reader meets the end of the file and gives up
            Bytes(pos, head, 8);
            const uint32_t tag = Le32(head);
            const uint32_t size = Le32(head + 4);
            const int64_t data = pos + 8;
            if (tag == Tag("LIST")) {
                unsigned char type[4];
                if (data + 4 > m_length)
                    return true;
                Bytes(data, type, 4);
                if (Le32(type) == Tag("movi"))
                    return true;
                if (size > m_length - data)
                    return false;
                m_listEnd = data + size;
                if (Le32(type) == Tag("INFO"))
                    pos = size < 4 ? kGivesUp : InfoList(data + 4, data + size);
                else if (Le32(type) == Tag("ncdt"))
                    pos = NikonList(data + 4, m_listEnd);
                else
                    pos = data + 4;
            } else {
                if (size > m_length - data)
                    return false;
                pos = Next(tag, size, data);
            }
            if (pos == kGivesUp)
                return true;
        }
        return false;
    }

private:
    // A position past every file: the reader stops, and allocates nothing more.
    static constexpr int64_t kGivesUp = INT64_MAX;

    // The stream kind the reader goes by; subtitles and data have their format chunks skipped.
    enum class Kind { Other, Video, Audio };

    struct Stream {
        bool typed = false; // its format chunk was read
        uint32_t codecTag = 0;
        int64_t extraData = 0;
    };

    // Reads as the reader does: bytes past the end of the file read as zeros.
    void Bytes(int64_t pos, unsigned char* buffer, int count) const {
        std::memset(buffer, 0, size_t(count));
        if (pos < m_length)
            m_read(pos, buffer, int(std::min<int64_t>(count, m_length - pos)));
    }

    static int64_t Padded(uint32_t size) { return int64_t(size) + (size & 1); }

    // Where the reader goes on after a chunk that is not a list.
    int64_t Next(uint32_t tag, uint32_t size, int64_t data) {
        switch (tag) {
        case Tag("amvh"):
            m_amv = true;
            [[fallthrough]];
        case Tag("avih"):
            return data + 40 + uint32_t(size - 40);
        case Tag("strh"):
            return StreamHeader(size, data);
        case Tag("strf"):
            return StreamFormat(size, data);
        case Tag("strd"):
            return StreamData(size, data);
        case Tag("indx"):
        case Tag("vprp"):
            return data + size;
        case Tag("IDIT"):
        case Tag("dmlh"):
        case Tag("idx1"):
            return data + Padded(size);
        case Tag("strn"):
        case Tag("isbj"):
        case Tag("inam"):
        case Tag("iart"):
        case Tag("icop"):
        case Tag("icmt"):
        case Tag("ignr"):
        case Tag("ipod"):
        case Tag("isof"):
            if (!m_streams.empty())
                return data + Padded(size);
            [[fallthrough]];
        default:
            // The reader takes a large unknown chunk for the start of the frame data.
            return size > 1'000'000 ? kGivesUp : data + Padded(size);
        }
    }

    int64_t StreamHeader(uint32_t size, int64_t data) {
        unsigned char type[4];
        Bytes(data, type, 4);
        uint32_t kind = Le32(type);
        if (kind == Tag("pads"))
            return data + 8 + uint32_t(size - 8);
        m_streams.emplace_back();
        if (m_amv)
            kind = m_streams.size() == 1 ? Tag("vids") : Tag("auds");
        if (kind == Tag("iavs") || kind == Tag("ivas")) {
            if (m_streams.size() != 1)
                return kGivesUp;
            m_dv = true;
            return data + 36 + uint32_t(size - 36);
        }
        switch (kind) {
        case Tag("vids"):
            m_kind = Kind::Video;
            break;
        case Tag("auds"):
            m_kind = Kind::Audio;
            break;
        case Tag("txts"):
        case Tag("dats"):
            m_kind = Kind::Other;
            break;
        default:
            break; // an unknown kind leaves the previous stream's
        }
        return data + 48 + uint32_t(size - 48);
    }

    // The reader cuts a format or codec data chunk at the end of the list it is in.
    int64_t InList(uint32_t size, int64_t data) const {
        return data < m_listEnd ? std::min<int64_t>(size, m_listEnd - data) : int64_t(size);
    }

    int64_t StreamFormat(uint32_t size, int64_t data) {
        if (size == 0 && (m_kind == Kind::Audio || m_kind == Kind::Video))
            return data;
        if (m_streams.empty() || m_dv)
            return data + size;
        Stream& stream = m_streams.back();
        const int64_t length = InList(size, data);
        if (stream.typed)
            return data + length;
        stream.typed = true;
        switch (m_kind) {
        case Kind::Video:
            return m_amv ? data + length : VideoFormat(stream, length, data);
        case Kind::Audio:
            return AudioFormat(stream, length, data);
        default:
            return data + length;
        }
    }

    // A bitmap header of 40 bytes, then codec data, padded to an even length.
    int64_t VideoFormat(Stream& stream, int64_t length, int64_t data) {
        unsigned char header[40];
        Bytes(data, header, 40);
        const uint32_t declared = Le32(header);
        const auto height = int32_t(Le32(header + 8));
        stream.codecTag = Le32(header + 16);
        if (stream.codecTag == Tag("DXSB") || stream.codecTag == Tag("DXSA"))
            return data + 40;
        int64_t extra = 0;
        if (length > 40 && length < (1 << 30))
            extra = declared == length - 1 && (declared & 1) ? int64_t(declared) - 40 : length - 40;
        // Uncompressed bottom-up frames get 9 bytes of codec data from the reader itself.
        stream.extraData = extra + (stream.codecTag == 0 && height > 0 ? 9 : 0);
        return data + 40 + extra + (extra & 1);
    }

    // A wave format: its plain forms are read whole, then the chunk is padded to an even length.
    int64_t AudioFormat(Stream& stream, int64_t length, int64_t data) {
        if (length < 14)
            return kGivesUp;
        unsigned char header[18];
        Bytes(data, header, 18);
        const uint32_t format = Le16(header);
        int64_t read = 0;
        if (format == 0x0165) {
            read = length == 14 ? 2 : length >= 32 ? length : 4;
            stream.extraData = length >= 32 ? length - 4 : 0;
        } else if (length >= 18) {
            read = length;
            int64_t extra = std::min<int64_t>(length - 18, Le16(header + 16));
            if (extra >= 22 && format == 0xFFFE)
                extra -= 22;
            stream.extraData = std::max<int64_t>(extra, 0);
        } else {
            read = length == 14 ? 14 : 16;
        }
        return data + read + (length & 1);
    }

    int64_t StreamData(uint32_t size, int64_t data) {
        if (m_streams.empty() || m_streams.back().extraData ||
            m_streams.back().codecTag == Tag("H264"))
            return data + size;
        const int64_t length = InList(size, data);
        if (length >= (1 << 30))
            return data + length;
        m_streams.back().extraData = length;
        return data + length + (length & 1);
    }

    // An INFO list is read entry by entry up to its end; an entry that overruns the end is looked
    // for one byte earlier, and if it overruns from there as well the list ends where it stands.
    int64_t InfoList(int64_t cur, int64_t end) const {
        while (cur <= end - 8) {
            unsigned char head[8];
            if (cur + 8 > m_length)
                return kGivesUp;
            Bytes(cur, head, 8);
            int64_t next = cur + 8;
            int64_t size = Le32(head + 4);
            const auto overruns = [&] {
                return size > end || end - size < cur || size == UINT32_MAX;
            };
            if (overruns()) {
                Bytes(cur - 1, head, 8);
                next = cur + 7;
                size = Le32(head + 4);
                if (overruns())
                    return next;
            }
            size += size & 1;
            if (next + size > m_length)
                return kGivesUp;
            cur = next + size;
        }
        return cur;
    }

    // A camera's tag list: chunks without padding, and in its tag chunk entries of a 2-byte tag
    // and a 2-byte length, each cut at the end of the chunk.
    int64_t NikonList(int64_t pos, int64_t end) const {
        while (pos < end) {
            unsigned char head[8];
            if (pos + 8 > m_length)
                return kGivesUp;
            Bytes(pos, head, 8);
            pos += 8;
            const uint32_t size = Le32(head + 4);
            if (Le32(head) != Tag("nctg")) {
                pos += size;
                continue;
            }
            const int64_t tagEnd = pos + size;
            while (pos < tagEnd) {
                if (pos + 4 > m_length)
                    return kGivesUp;
                Bytes(pos, head, 4);
                pos += 4;
                const uint64_t remaining = uint64_t(tagEnd - pos);
                pos += int64_t(std::min<uint64_t>(Le16(head + 2), remaining));
            }
        }
        return pos;
    }

    const Read& m_read;
    const int64_t m_length;
    int64_t m_listEnd = 0;
    std::vector<Stream> m_streams;
    Kind m_kind = Kind::Other;
    bool m_amv = false;
    bool m_dv = false;
};

// The AVI reader this walk follows: FFmpeg 5.1's libavformat/avidec.c (libavformat 59).
inline constexpr int kFollowedReaderMajor = 59;

// Callers name the libavformat they build against (LIBAVFORMAT_VERSION_MAJOR), so that another
// reader stops the build until the walk has been checked against it.
template <int ReaderMajor, typename Read>
bool HeaderChunksFit(const Read& read, int64_t length, int maxChunks) {
    static_assert(ReaderMajor == kFollowedReaderMajor,
                  "libavformat's AVI reader is not the one this walk follows: compare the walk "
                  "with its avidec.c, then update kFollowedReaderMajor");
    return HeaderWalk<Read>(read, length).Fits(maxChunks);
}

} // namespace platform::media::riff
