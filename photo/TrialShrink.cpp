#include "photo/TrialShrink.h"

#include "photo/PhotoLibrary.h"
#include "platform/base/Diagnostics.h"

int64_t TrialShrinkBytes(const QString& source, int width, int height, unsigned long flags) {
    ZQPhotoBasic photo;
    // The copy keeps the source's file name, so its format is the source's extension.
    const int64_t bytes =
        photo.Load(LibraryPath(source)) && photo.Resize(width, height, QUALITY_HIGH, 1, flags)
            ? photo.EncodedSize(LibraryPath(source), 95)
            : -1;
    if (bytes < 0)
        qCInfo(platform::LogPhoto) << "no trial copy of" << source << "at" << width << "x" << height
                                   << ": it counts at its own size";
    return bytes;
}
