#pragma once

#include "common/AttachmentKinds.h"

#include <QStringList>

// The caller's paths sorted by extension, each list in the caller's order, duplicates kept.
struct SortedPaths {
    QStringList photos;
    QStringList videos;
    QStringList others;
};

// Sorts the paths into photos, videos and other files by the extension of their final
// component. A path that does not exist, or names no file the mail can carry (a folder, a pipe,
// a device, a file that may not be read), is reported in a message box of its own, in order,
// and left out. Nothing is opened.
SortedPaths SortAttachmentPaths(const QStringList& paths);
