// The header chunks of a RIFF file, walked before libavformat reads them. Header-only and free of
// Qt and FFmpeg, so the imaging library's format probe checks files the same way as the engine.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace platform::media::riff {

inline uint32_t Le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// libavformat allocates what a header chunk declares before it finds that the file holds less.
// So every chunk up to the frame data ('movi') must fit in the file (of `length` bytes, or the
// RIFF size the file declares, `declared`, if less), and every chunk inside a list in that list.
// The frame data itself may run past the end: a cut-off file still plays up to where it was cut.
// read(pos, buffer, count) gives the bytes read. At most maxChunks chunks are walked; a header of
// more is refused.
template <typename Read>
bool HeaderChunksFit(const Read& read, int64_t length, int64_t declared, int maxChunks) {
    std::vector<int64_t> levels{std::min(length, declared)}; // where each open list ends
    int64_t pos = 12;
    for (int chunks = 0; chunks < maxChunks; ++chunks) {
        while (levels.size() > 1 && pos + 8 > levels.back()) {
            pos = levels.back();
            levels.pop_back();
        }
        if (pos + 8 > levels.back())
            return true; // the header's chunks are all read
        unsigned char chunk[12] = {};
        if (read(pos, chunk, int(sizeof chunk)) < 8)
            return true;
        const int64_t size = Le32(chunk + 4);
        const int64_t data = pos + 8;
        const bool isList =
            std::memcmp(chunk, "LIST", 4) == 0 || std::memcmp(chunk, "RIFF", 4) == 0;
        if (isList && levels.size() == 1 && std::memcmp(chunk + 8, "movi", 4) == 0)
            return true;
        if (size > levels.back() - data)
            return false;
        if (isList) {
            if (size < 4)
                return false;
            levels.push_back(data + size);
            pos = data + 4;
        } else {
            pos = data + size + (size & 1); // chunks are padded to an even length
        }
    }
    return false;
}

} // namespace platform::media::riff
