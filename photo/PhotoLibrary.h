#pragma once
// The module's view of the imaging library, and the resolution presets photos are shrunk to.

#include "pixkit/ZQPixkitU.h"

#include <QString>

// Five boxes in ascending order, all landscape 4:3.
inline constexpr int g_nPresetWidths[5] = {320, 640, 800, 1024, 1600};
inline constexpr int g_nPresetHeights[5] = {240, 480, 600, 768, 1200};

// A path as the imaging library takes it: the string's own zero-terminated UTF-16 text, valid
// while the string lives unchanged.
inline const char16_t* LibraryPath(const QString& path) {
    return reinterpret_cast<const char16_t*>(path.utf16());
}
