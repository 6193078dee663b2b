// A varied set of photos made with the vips command line: JPEGs of several contents and sizes,
// PNG, TIFF and BMP files, a phone's HEIC, AVIF and WebP photos, and a JPEG whose EXIF turns
// it a quarter.
#pragma once

#include <QString>
#include <QStringList>

// Writes the set into folder; the paths, or an empty list when a tool failed.
QStringList MakeVariedPhotos(const QString& folder);
