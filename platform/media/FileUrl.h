// How a file's path is named to libavformat. Header-only and free of Qt and FFmpeg, shared by
// the engine and the imaging library's probe.
#pragma once

#include <string>
#include <string_view>

namespace platform::media {

// The URL of the file whose path has these bytes: "file:" in front, so that a name with a colon
// is never taken for another protocol; the bytes follow as they are (the file protocol decodes
// nothing), whatever their encoding.
inline std::string FileUrlOf(std::string_view pathBytes) {
    std::string url("file:");
    url += pathBytes;
    return url;
}

} // namespace platform::media
