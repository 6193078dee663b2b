// The imaging library's video format probe on arbitrary bytes.
#include "ScratchFile.h"

#include "photo/PhotoLibrary.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzzing::WriteScratch(QStringLiteral("input.avi"), data, size);
    ZQMediaBasic media;
    tagZQVIDEOFORMAT video;
    tagZQWAVEFORMAT audio;
    std::memset(&video, 0xA5, sizeof video);
    std::memset(&audio, 0xA5, sizeof audio);
    const int loaded = media.Load(LibraryPath(path));
    media.GetInfo(&video, &audio);
    // The code is text that ends within its field.
    if (std::char_traits<char16_t>::find(video.szFourCC, 10, u'\0') == nullptr)
        std::abort();
    if (!loaded && (video.nWidth != 0 || video.szFourCC[0] != 0))
        std::abort(); // nothing loaded, nothing reported
    media.UnLoad();
    return 0;
}
