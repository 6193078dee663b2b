/*
 * Reads a Cinepak AVI file and gathers what is wrong with it as lines of text, going on after a
 * fault wherever the next position is still known. ReadCinepakAvi loads the file and has AviWalk
 * descend through its RIFF lists, noting the stream headers and handing each frame chunk of the
 * first video stream to WalkCinepakFrame, which checks strips and chunks without decoding them. On
 * request each non-empty frame also goes to SixteenBitDecoder, which trusts only 16-bit sizes.
 * That decoder keeps its codebooks and picture between frames, so frames must reach it in file
 * order, after the headers that give the picture size.
 */
#include "tests/cinepak/StrictReader.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

namespace cinepak_clips {

namespace {

uint32_t Be16(const uint8_t* p) {
    return uint32_t(p[0]) << 8 | p[1];
}
uint32_t Be24(const uint8_t* p) {
    return uint32_t(p[0]) << 16 | Be16(p + 1);
}
uint32_t Be32(const uint8_t* p) {
    return Be16(p) << 16 | Be16(p + 2);
}
uint32_t Le16(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t Le32(const uint8_t* p) {
    return Le16(p) | Le16(p + 2) << 16;
}
// The array of five admits only four-letter literals with their terminator, which is not compared.
// The caller must have four readable bytes at p.
bool IsTag(const uint8_t* p, const char (&tag)[5]) {
    return std::equal(p, p + 4, reinterpret_cast<const uint8_t*>(tag));
}

// Collects the faults of one frame, each line naming the frame and strip.
class FaultList {
public:
    // A null list is allowed and drops the faults, for callers that want only the numbers.
    FaultList(std::vector<std::string>* faults, int frame) : m_faults(faults), m_frame(frame) {}
    void Add(int strip, const std::string& what) {
        if (!m_faults)
            return;
        std::string line = "frame " + std::to_string(m_frame);
        // Strip -1 marks a fault of the whole frame. Otherwise a line reads like "frame 3 strip 1:
        // unknown chunk id 64".
        if (strip >= 0)
            line += " strip " + std::to_string(strip);
        m_faults->push_back(line + ": " + what);
    }

private:
    std::vector<std::string>* m_faults;
    int m_frame;
};

// The flag words of a chunk, read when a bit is needed, as the decoders read them.
class FlagReader {
public:
    // The reader holds a reference to the caller's own cursor, because flag words and data share
    // one run of bytes: a new word lies wherever the data read so far has ended.
    FlagReader(const uint8_t*& at, const uint8_t* end) : m_at(at), m_end(end) {}
    // The next bit; false in *ok when the chunk ends before the word.
    bool Bit(bool* ok) {
        // The mask is zero at the start and again after 32 bits, so a word is fetched only when a
        // bit of it is wanted. Fetching earlier would take data bytes for flags.
        if (m_mask == 0) {
            if (m_end - m_at < 4) {
                *ok = false;
                return false;
            }
            m_word = Be32(m_at);
            m_at += 4;
            m_mask = 0x80000000u;
        }
        const bool set = (m_word & m_mask) != 0;
        m_mask >>= 1;
        return set;
    }

private:
    const uint8_t*& m_at;
    const uint8_t* m_end;
    uint32_t m_word = 0;
    uint32_t m_mask = 0;
};

// A codebook chunk's entries: full (every entry) or selective (a flag bit before each).
bool WalkCodebook(uint8_t id, const uint8_t* at, const uint8_t* end, std::string* fault) {
    // Bit 0 of the id means selective and bit 2 means grey entries of four luma bytes, without the
    // two chroma bytes. So 0x20 is full with 6-byte entries, and 0x25 is selective with 4-byte
    // ones.
    const bool selective = (id & 0x01) != 0;
    const size_t entryBytes = (id & 0x04) ? 4 : 6;
    FlagReader flags(at, end);
    // A codebook may stop before entry 256: a full one with a 60-byte body holds ten 6-byte
    // entries. Flag bits left over in the last word are then never looked at.
    for (int e = 0; e < 256 && at < end; ++e) {
        bool ok = true;
        const bool present = !selective || flags.Bit(&ok);
        if (!ok)
            break;
        if (!present)
            continue;
        if (size_t(end - at) < entryBytes) {
            *fault = "codebook chunk ends inside an entry";
            return false;
        }
        at += entryBytes;
    }
    if (at != end) {
        *fault = "bytes after the codebook's 256 entries";
        return false;
    }
    return true;
}

// A vector chunk's codes for every block of a strip blocksAcross x blocksDown, and nothing more.
bool WalkVectors(uint8_t id, const uint8_t* at, const uint8_t* end, int blocks,
                 std::string* fault) {
    // With id 0x30 each block has one flag, V4 or V1. With 0x31 a flag says whether the block is
    // coded at all, and a coded block has the V4 flag after it. With 0x32 there are no flags and
    // each block takes one byte.
    const bool skips = (id & 0x01) != 0;
    const bool onlyV1 = (id & 0x02) != 0;
    FlagReader flags(at, end);
    for (int b = 0; b < blocks; ++b) {
        bool ok = true;
        // A block's two flags may fall in different words. The second word then comes before this
        // block's codes, since neither flag waits for them.
        const bool coded = !skips || flags.Bit(&ok);
        const bool v4 = ok && coded && !onlyV1 && flags.Bit(&ok);
        if (!ok) {
            *fault = "vector chunk ends before block " + std::to_string(b) + " of " +
                     std::to_string(blocks);
            return false;
        }
        // A skipped block has no codes, a V1 block one codebook index and a V4 block four. A 0x32
        // chunk for 600 blocks thus needs a body of exactly 600 bytes.
        const size_t bytes = !coded ? 0 : v4 ? 4 : 1;
        if (size_t(end - at) < bytes) {
            *fault = "vector chunk ends inside block " + std::to_string(b);
            return false;
        }
        at += bytes;
    }
    // A flag word read ahead may hold bits past the last block; whole bytes after the codes may
    // not be there.
    if (at != end) {
        *fault = std::to_string(end - at) + " bytes after the last block's codes";
        return false;
    }
    return true;
}

// One strip's chunks; the frame's oversized count and largest chunk grow.
void WalkChunks(const uint8_t* at, const uint8_t* end, bool keyStrip, int blocks, int strip,
                FrameWalk* walk, FaultList& faults) {
    int vectorChunks = 0;
    while (end - at >= 4) {
        const uint8_t id = at[0];
        const size_t size = Be24(at + 1);
        // This is the top byte of the 24-bit size. A chunk of 65536 bytes stores 01 00 00, of
        // which a reader of the low 16 bits sees 0.
        if (at[1] != 0) {
            ++walk->oversizedChunks;
            faults.Add(strip,
                       "chunk of " + std::to_string(size) + " bytes: its size is past 16 bits");
        }
        walk->largestChunk = std::max(walk->largestChunk, size);
        // The size counts the 4-byte header, so anything smaller would put the end before the
        // body. After a bad size the next chunk can't be found, and the rest of the strip is left
        // unread.
        if (size < 4 || size > size_t(end - at)) {
            faults.Add(strip, "chunk of " + std::to_string(size) + " bytes runs past its strip");
            return;
        }
        const uint8_t* body = at + 4;
        const uint8_t* next = at + size;
        std::string fault;
        if (id >= 0x20 && id <= 0x27) {
            // A selective codebook leaves some entries as they were, but a keyframe strip may not
            // rest on anything earlier. Skipped blocks are refused below for the same reason.
            if (keyStrip && (id & 0x01))
                faults.Add(strip, "keyframe strip with a selective codebook");
            if (!WalkCodebook(id, body, next, &fault))
                faults.Add(strip, fault);
        } else if (id >= 0x30 && id <= 0x32) {
            ++vectorChunks;
            if (keyStrip && id == 0x31)
                faults.Add(strip, "keyframe strip with skipped blocks");
            if (!WalkVectors(id, body, next, blocks, &fault))
                faults.Add(strip, fault);
        } else {
            faults.Add(strip, "unknown chunk id " + std::to_string(id));
        }
        at = next;
    }
    if (at != end)
        faults.Add(strip, "bytes after the last chunk");
    // One vector chunk already covers every block of the strip, so none leaves the blocks without
    // codes and a second would code them again.
    if (vectorChunks != 1)
        faults.Add(strip, std::to_string(vectorChunks) + " vector chunks");
}

} // namespace

// Checks one frame against the size the stream declares. Most faults are noted and passed over; a
// short header or a strip size that can't be followed ends the walk, and the totals then cover
// only what came before.
FrameWalk WalkCinepakFrame(const uint8_t* data, size_t size, int width, int height, int index,
                           std::vector<std::string>* faultLines) {
    FaultList faults(faultLines, index);
    FrameWalk walk;
    walk.bytes = size;
    if (size < 10) {
        faults.Add(-1, "shorter than a frame header");
        return walk;
    }
    if (Be24(data + 1) != size)
        faults.Add(-1, "frame header says " + std::to_string(Be24(data + 1)) + " bytes of " +
                           std::to_string(size));
    const int frameWidth = int(Be16(data + 4));
    const int frameHeight = int(Be16(data + 6));
    if (frameWidth != width || frameHeight != height)
        faults.Add(-1, "frame header says " + std::to_string(frameWidth) + "x" +
                           std::to_string(frameHeight) + ", the stream " + std::to_string(width) +
                           "x" + std::to_string(height));
    walk.strips = int(Be16(data + 8));
    if (walk.strips < 1 || walk.strips > kMaxStrips)
        faults.Add(-1, std::to_string(walk.strips) + " strips");
    const uint8_t* at = data + 10;
    const uint8_t* end = data + size;
    int top = 0;
    bool allKey = true;
    for (int s = 0; s < walk.strips; ++s) {
        // A strip header takes 12 bytes: the id, a 24-bit size and four 16-bit rectangle fields.
        // This test also ends the loop when the header claims more strips than the frame holds.
        if (end - at < 12) {
            faults.Add(s, "the frame ends before the strip's header");
            return walk;
        }
        const uint8_t id = at[0];
        const size_t stripSize = Be24(at + 1);
        if (at[1] != 0) {
            ++walk.oversizedStrips;
            faults.Add(s, "strip of " + std::to_string(stripSize) +
                              " bytes: its size is past 16 bits");
        }
        walk.largestStrip = std::max(walk.largestStrip, stripSize);
        if (id != 0x10 && id != 0x11)
            faults.Add(s, "strip id " + std::to_string(id));
        // One strip that is not 0x10 is enough to make the whole frame an inter frame.
        allKey = allKey && id == 0x10;
        // The decoders that read 16-bit fields take the third as the strip's height below the
        // previous strip, whatever the first says: only the relative form reads alike in all.
        const int y1 = int(Be16(at + 4)), x1 = int(Be16(at + 6));
        // In the relative form a 120-row picture in two equal strips has 0 to 60 in both headers,
        // not 60 to 120 in the second. The third field is then the row count, and the counts must
        // add up to the frame's height.
        const int rows = int(Be16(at + 8)), x2 = int(Be16(at + 10));
        if (y1 != 0 || x1 != 0 || x2 != frameWidth)
            faults.Add(s, "strip rectangle " + std::to_string(x1) + "," + std::to_string(y1) +
                              " to " + std::to_string(x2) + " across");
        if (rows <= 0 || rows % 4 != 0)
            faults.Add(s, "strip of " + std::to_string(rows) + " rows");
        if (stripSize < 12 || stripSize > size_t(end - at)) {
            faults.Add(s, "strip of " + std::to_string(stripSize) + " bytes runs past the frame");
            return walk;
        }
        // A strip 160 pixels wide and 60 rows high has 40 * 15 = 600 blocks.
        const int blocks = std::max(0, frameWidth / 4) * std::max(0, rows / 4);
        WalkChunks(at + 12, at + stripSize, id == 0x10, blocks, s, &walk, faults);
        top += rows;
        at += stripSize;
    }
    walk.bKey = allKey;
    if (top != frameHeight)
        faults.Add(-1, "strips cover " + std::to_string(top) + " of " +
                           std::to_string(frameHeight) + " rows");
    if (at != end)
        faults.Add(-1, std::to_string(end - at) + " bytes after the last strip");
    if (frameWidth % 4 != 0 || frameHeight % 4 != 0)
        faults.Add(-1, "picture of " + std::to_string(frameWidth) + "x" +
                           std::to_string(frameHeight) + " is not whole 4x4 blocks");
    return walk;
}

// The picture starts all zero, so blocks skipped before anything was painted show black. Negative
// sizes count as zero.
SixteenBitDecoder::SixteenBitDecoder(int width, int height)
    : m_width(width), m_height(height),
      m_rgb(size_t(std::max(0, width)) * std::max(0, height) * 3) {}

// Decodes one frame over the previous picture. On false, whatever earlier strips and chunks
// changed in the codebooks and the picture stays changed.
bool SixteenBitDecoder::Decode(const uint8_t* data, size_t size) {
    if (size < 10)
        return false;
    const bool inherit = (data[0] & 0x01) == 0; // a strip starts from the one above's codebooks
    const int strips = int(Be16(data + 8));
    if (strips >= 32)
        return false; // the most such decoders allocate
    // The list only grows, so a strip's codebooks outlive a frame with fewer strips.
    if (size_t(strips) > m_strips.size())
        m_strips.resize(size_t(strips));
    const uint8_t* at = data + 10;
    const uint8_t* end = data + size;
    int bottom = 0;
    for (int s = 0; s < strips; ++s) {
        if (end - at < 12)
            return false;
        // The copy is made after the strip above has taken in its own chunks of this frame, so a
        // selective codebook here changes entries of the newest state. Strip 0 goes on from its
        // own codebooks of the previous frame.
        if (s > 0 && inherit)
            m_strips[size_t(s)] = m_strips[size_t(s) - 1];
        // The top byte of the size is passed over on purpose. A strip of 65548 bytes, stored as 01
        // 00 0C, reads as 12: it seems to have no chunks, and the next header is looked for inside
        // its data.
        const size_t stripSize = Be16(at + 2);
        const int top = bottom;
        bottom += int(Be16(at + 8));
        if (stripSize < 12 || stripSize > size_t(end - at))
            return false;
        const uint8_t* chunk = at + 12;
        const uint8_t* stripEnd = at + stripSize;
        while (stripEnd - chunk >= 4) {
            // Two bytes are read as the id, so the id proper sits in the high byte and the flag
            // masks below are shifted by eight bits: selective is 0x0100 here, not 0x01.
            const uint16_t id = uint16_t(Be16(chunk));
            const size_t chunkSize = Be16(chunk + 2);
            if (chunkSize < 4 || chunkSize > size_t(stripEnd - chunk))
                return false;
            if ((id & 0xF000) == 0x2000)
                Codebook(id, chunk + 4, chunk + chunkSize, m_strips[size_t(s)]);
            else if ((id & 0xF000) == 0x3000)
                Vectors(id, chunk + 4, chunk + chunkSize, m_strips[size_t(s)], top, bottom);
            chunk += chunkSize;
        }
        at = stripEnd;
    }
    return true;
}

void SixteenBitDecoder::Codebook(uint16_t id, const uint8_t* at, const uint8_t* end, Books& books) {
    if (id & 0x00FF)
        return; // a size past 16 bits shows in the id's low byte: not a chunk such decoders know
    Entry* book = (id & 0x0200) ? books.v1 : books.v4;
    const bool selective = (id & 0x0100) != 0;
    const size_t bytes = (id & 0x0400) ? 4 : 6;
    FlagReader flags(at, end);
    for (int e = 0; e < 256; ++e) {
        bool ok = true;
        const bool present = !selective || flags.Bit(&ok);
        // Running out of bytes is a normal end. Entries not reached keep their earlier colours.
        if (!ok || (present && size_t(end - at) < bytes))
            return;
        if (!present)
            continue;
        // Chroma bytes are signed. A grey entry has none, and zero for both makes red, green and
        // blue equal to the luma.
        const int u = bytes == 6 ? int(int8_t(at[4])) : 0;
        const int v = bytes == 6 ? int(int8_t(at[5])) : 0;
        for (int k = 0; k < 4; ++k) {
            const int y = at[k];
            // With y = 100, u = 20 and v = -30 this gives red 40, green 100 - 10 + 30 = 120 and
            // blue 140. Bright or dark entries can leave the byte range, as y = 250 with v = 10
            // gives 270, hence the clamp.
            const int rgb[3] = {y + 2 * v, y - u / 2 - v, y + 2 * u};
            for (int c = 0; c < 3; ++c)
                book[e].rgb[k][c] = uint8_t(std::clamp(rgb[c], 0, 255));
        }
        at += bytes;
    }
}

void SixteenBitDecoder::Vectors(uint16_t id, const uint8_t* at, const uint8_t* end,
                                const Books& books, int top, int bottom) {
    if (id & 0x00FF)
        return;
    const bool skips = (id & 0x0100) != 0;
    const bool onlyV1 = (id & 0x0200) != 0;
    FlagReader flags(at, end);
    for (int y = top; y < bottom; y += 4) {
        for (int x = 0; x < m_width; x += 4) {
            bool ok = true;
            const bool coded = !skips || flags.Bit(&ok);
            const bool v4 = ok && coded && !onlyV1 && flags.Bit(&ok);
            if (!ok || size_t(end - at) < size_t(!coded ? 0 : v4 ? 4 : 1))
                return;
            // The picture is never cleared between frames, so leaving the block alone shows the
            // previous frame's pixels there.
            if (!coded)
                continue;
            const Entry* quarter[4];
            // For V1 all four pointers name the same entry, and Block uses just the first.
            for (int k = 0; k < 4; ++k)
                quarter[k] = v4 ? &books.v4[at[k]] : &books.v1[at[0]];
            at += v4 ? 4 : 1;
            Block(x, y, quarter, !v4);
        }
    }
}

// A V1 block spreads each of its entry's four colours over a 2x2 quarter; a V4 block gives each
// quarter an entry of its own.
void SixteenBitDecoder::Block(int x, int y, const Entry* quarter[4], bool v1) {
    const ptrdiff_t stride = ptrdiff_t(m_width) * 3;
    for (int dy = 0; dy < 4; ++dy)
        for (int dx = 0; dx < 4; ++dx) {
            // Quarters are numbered left to right, then down. The pixel at dx = 3, dy = 1 lies in
            // quarter 1: V1 takes colour 1 of the single entry, V4 takes colour 3 of quarter 1's
            // entry.
            const int q = (dy / 2) * 2 + dx / 2;
            const uint8_t* colour =
                v1 ? quarter[0]->rgb[q] : quarter[q]->rgb[(dy % 2) * 2 + dx % 2];
            const ptrdiff_t at = ptrdiff_t(y + dy) * stride + ptrdiff_t(x + dx) * 3;
            // Strip heights come from the frame itself and may reach below the picture. Pixels
            // past the end of the buffer are dropped.
            if (at + 3 <= ptrdiff_t(m_rgb.size()))
                std::copy(colour, colour + 3, m_rgb.begin() + at);
        }
}

namespace {

// State of one pass over the file, which borrows the file's bytes and the result, so both must
// outlive it. It relies on the order within a stream list: strl clears bInVideoStrl, strh sets it
// for the chosen video stream, and strf is then read accordingly.
struct AviWalk {
    const std::vector<uint8_t>& file;
    CinepakAvi& out;
    int streams = 0;
    int videoStream = -1;
    bool bVideoIsCinepak = false;
    bool bInVideoStrl = false;
    bool bDecode = false;
    std::unique_ptr<SixteenBitDecoder> decoder{};

    void Chunks(size_t at, size_t end, int depth) {
        while (at + 8 <= end) {
            const uint8_t* head = file.data() + at;
            const size_t size = Le32(head + 4);
            const size_t body = at + 8;
            // Comparing with the room left, instead of adding the size to the position, can't
            // overflow however large the size field is.
            if (size > end - body) {
                out.faults.push_back("chunk at " + std::to_string(at) + " runs past its list");
                return;
            }
            if ((IsTag(head, "LIST") || IsTag(head, "RIFF")) && size >= 4) {
                const uint8_t* type = file.data() + body;
                if (IsTag(type, "strl")) {
                    // Without this reset, the format chunk of an audio stream after the video
                    // would be read as a bitmap header.
                    bInVideoStrl = false;
                    ++streams;
                }
                // A list's children start after its 4-byte type. The depth limit bounds the
                // recursion on deeply nested input; a list met at depth 4 is stepped over
                // unopened.
                if (depth < 4)
                    Chunks(body + 4, body + size, depth + 1);
            } else {
                Chunk(head, file.data() + body, size);
            }
            // RIFF pads chunks to even length without counting the pad byte: after a size of 7 the
            // next chunk starts 8 bytes past the body's start.
            at = body + size + (size & 1);
        }
    }

    void Chunk(const uint8_t* head, const uint8_t* data, size_t size) {
        if (IsTag(head, "avih") && size >= 40) {
            out.maxBytesPerSec = Le32(data + 4);
            out.mainWidth = int(Le32(data + 32));
            out.mainHeight = int(Le32(data + 36));
        } else if (IsTag(head, "strh") && size >= 56) {
            if (IsTag(data, "vids") && videoStream < 0) {
                // The strl list has already been counted, so the stream's zero-based number is one
                // less. Later video streams don't replace the first.
                videoStream = streams - 1;
                bInVideoStrl = true;
                out.scale = Le32(data + 20);
                out.rate = Le32(data + 24);
                // The frame rectangle is four signed 16-bit values: left, top, right, bottom. The
                // size is right minus left and bottom minus top.
                out.frameRectWidth = int(int16_t(Le16(data + 52))) - int(int16_t(Le16(data + 48)));
                out.frameRectHeight = int(int16_t(Le16(data + 54))) - int(int16_t(Le16(data + 50)));
            }
        } else if (IsTag(head, "strf") && bInVideoStrl && size >= 20) {
            out.bitmapWidth = int(int32_t(Le32(data + 4)));
            // A bitmap header may give a negative height for rows stored top down; only the size
            // matters here.
            out.bitmapHeight = std::abs(int(int32_t(Le32(data + 8))));
            bVideoIsCinepak = IsTag(data + 16, "cvid");
        } else if (IsTag(head, "strf") && size >= 12 && out.audioBytesPerSec == 0 &&
                   !bInVideoStrl) {
            out.audioBytesPerSec = Le32(data + 8);
        } else if (videoStream >= 0 && head[0] == '0' + videoStream / 10 &&
                   head[1] == '0' + videoStream % 10 && head[2] == 'd' &&
                   (head[3] == 'c' || head[3] == 'b')) {
            // Frame chunks are named by the stream's two decimal digits and then dc or db, so
            // stream 0 has 00dc. The index counts every such chunk, empty ones included.
            const int index = int(out.frames.size());
            // The decoder is made at the first frame, not earlier, because its picture size comes
            // from the format chunk.
            if (bDecode && !decoder)
                decoder = std::make_unique<SixteenBitDecoder>(out.bitmapWidth, out.bitmapHeight);
            if (size == 0) {
                out.frames.push_back(FrameWalk{}); // a repeated picture
            } else {
                out.frames.push_back(WalkCinepakFrame(data, size, out.bitmapWidth, out.bitmapHeight,
                                                      index, &out.faults));
                if (decoder && !decoder->Decode(data, size))
                    out.faults.push_back("frame " + std::to_string(index) +
                                         ": not read to its end with 16-bit sizes");
            }
            // An empty chunk pushes the unchanged picture again, which keeps pictures and frames
            // in step by index.
            if (decoder)
                out.pictures.push_back(decoder->Picture());
        }
    }
};

} // namespace

CinepakAvi ReadCinepakAvi(const std::string& path, bool bDecode) {
    CinepakAvi out;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
    // A file that can't be opened reads as empty and ends here too. The size test must come first,
    // as the tags lie in the first 12 bytes.
    if (file.size() < 12 || !IsTag(file.data(), "RIFF") || !IsTag(file.data() + 8, "AVI ")) {
        out.faults.push_back("not an AVI file");
        return out;
    }
    AviWalk walk{file, out};
    walk.bDecode = bDecode;
    walk.Chunks(0, file.size(), 0);
    if (!walk.bVideoIsCinepak) {
        out.faults.push_back("no Cinepak video stream");
        return out;
    }
    // Set once a Cinepak video stream was found; the list of faults may still have entries.
    out.bRead = true;
    // The bitmap header's size is the yardstick, since the frames were checked against it as well.
    const auto sizeFault = [&](const char* what, int w, int h) {
        if (w != out.bitmapWidth || h != out.bitmapHeight)
            out.faults.push_back(std::string(what) + " says " + std::to_string(w) + "x" +
                                 std::to_string(h) + ", BITMAPINFOHEADER " +
                                 std::to_string(out.bitmapWidth) + "x" +
                                 std::to_string(out.bitmapHeight));
    };
    sizeFault("main header", out.mainWidth, out.mainHeight);
    sizeFault("stream header", out.frameRectWidth, out.frameRectHeight);
    // The test for an empty list comes first, as front() needs an element. A file without frames
    // gets the same fault.
    if (out.frames.empty() || !out.frames.front().bKey)
        out.faults.push_back("the first frame is not a keyframe");
    return out;
}

// Zero when there are no frames, as for the other totals below.
size_t CinepakAvi::LargestFrame() const {
    size_t largest = 0;
    for (const FrameWalk& f : frames)
        largest = std::max(largest, f.bytes);
    return largest;
}

// Strips and chunks share one maximum because their size fields have the same layout and the same
// 16-bit limit.
size_t CinepakAvi::LargestStripOrChunk() const {
    size_t largest = 0;
    for (const FrameWalk& f : frames)
        largest = std::max({largest, f.largestStrip, f.largestChunk});
    return largest;
}

int CinepakAvi::OversizedStrips() const {
    int n = 0;
    for (const FrameWalk& f : frames)
        n += f.oversizedStrips;
    return n;
}

int CinepakAvi::OversizedChunks() const {
    int n = 0;
    for (const FrameWalk& f : frames)
        n += f.oversizedChunks;
    return n;
}

int CinepakAvi::Strips() const {
    int n = 0;
    for (const FrameWalk& f : frames)
        n += f.strips;
    return n;
}

// Joins faults for a test's failure message, at most 20 of them: 25 faults give 20 lines and "...
// and 5 more". No faults give an empty string.
std::string Describe(const std::vector<std::string>& faults) {
    std::string text;
    const size_t shown = std::min<size_t>(faults.size(), 20);
    for (size_t i = 0; i < shown; ++i)
        text += faults[i] + "\n";
    if (faults.size() > shown)
        text += "... and " + std::to_string(faults.size() - shown) + " more\n";
    return text;
}

} // namespace cinepak_clips
