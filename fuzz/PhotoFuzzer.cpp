// A photo through the imaging library as the module uses it: load, resize, save in each
// format, and read each copy back.
#include "ScratchFile.h"

#include "photo/PhotoLibrary.h"

#include <QFile>
#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzzing::WriteScratch(QStringLiteral("input.jpg"), data, size);
    ZQPhotoBasic photo;
    if (!photo.Load(LibraryPath(path)))
        return 0;
    int width = 0;
    int height = 0;
    photo.GetImageResolution(width, height);
    if (width <= 0 || height <= 0)
        std::abort(); // a held picture has a size
    const int targetWidth = std::min(width, 48);
    const int targetHeight = std::min(height, 48);
    if (!photo.Resize(targetWidth, targetHeight, QUALITY_NORMAL, 0, 0))
        return 0;
    for (const char* extension : {"jpg", "png", "tif", "bmp"}) {
        const QString copy = fuzzing::ScratchFolder() + "/copy." + extension;
        QFile::remove(copy);
        if (!photo.Save(LibraryPath(copy), 95))
            continue;
        // A copy that was saved reads back whole, at the size it was given.
        ZQPhotoBasic back;
        int w = 0;
        int h = 0;
        if (!back.Load(LibraryPath(copy)))
            std::abort();
        back.GetImageResolution(w, h);
        if (w != targetWidth || h != targetHeight)
            std::abort();
        if (!back.Resize(std::max(1, w / 2), std::max(1, h / 2), QUALITY_NORMAL, 0, 0))
            std::abort(); // its pixels decode
    }
    return 0;
}
