// RGB24 test pictures made in memory, frame by frame: the kinds of content a video encoder
// must handle (smooth synthetic, noisy, a pan over a textured picture, grey, a scene cut, a
// still picture).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace cinepak_clips {

enum class Content { Synthetic, Noisy, Pan, Grey, SceneCut, Still };

struct ClipShape {
    std::string name;
    Content content = Content::Synthetic;
    int width = 160;
    int height = 120;
    int frames = 14;
};

inline void PrintTo(const ClipShape& shape, std::ostream* os) {
    *os << shape.name;
}

// Frame `index` of the clip, rows packed (stride width * 3).
std::vector<uint8_t> MakeFrame(const ClipShape& shape, int index);

} // namespace cinepak_clips
