#pragma once
// HEIF pictures made of a grid of tiles, as cameras store large photos, written at test time from
// one tile that libvips encodes: every tile item of the grid holds that same coded tile.

#include <QByteArray>
#include <QString>

namespace pixkit_testing {

// A HEIF file whose primary item is a grid of columns x rows tiles of tileSide pixels square,
// cropped to width x height (at most the tiles' extent, more than all but its last row and
// column), with an EXIF block (a TIFF structure) describing it when exif is not empty. Empty when
// the tile could not be encoded.
QByteArray HeifGrid(const QString& workFolder, int columns, int rows, int tileSide, int width,
                    int height, const QByteArray& exif = {});

} // namespace pixkit_testing
