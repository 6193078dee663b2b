#include "photo/TrialShrink.h"

#include "photo/PhotoLibrary.h"

int64_t TrialShrinkBytes(const QString& source, int width, int height, unsigned long flags) {
    ZQPhotoBasic photo;
    if (!photo.Load(LibraryPath(source)) || !photo.Resize(width, height, QUALITY_HIGH, 1, flags))
        return -1;
    // The copy keeps the source's file name, so its format is the source's extension.
    return photo.EncodedSize(LibraryPath(source), 95);
}
