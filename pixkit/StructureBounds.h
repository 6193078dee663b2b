#pragma once
// What a picture file's own structure asks of a decoder, checked before one is given the file:
// a decoder trusts the lengths and counts it reads and allocates or works by them.

#include <cstdint>
#include <string>

namespace pixkit {

// Metadata a PNG may carry in all its chunks but the image data (text, profile, EXIF): far more
// than any camera or editor writes, and bounded, since its decoder holds every chunk whole.
inline constexpr uint64_t kMaxPngMetadataBytes = 64ULL << 20;

// Items a HEIF file may hold (the tiles of a grid, thumbnails, metadata): a picture of the
// largest size its decoder takes, 16384 pixels a side, made of tiles of 512 pixels, holds 1024.
// Each tile is decoded on its own, at a cost of its own whatever its size.
inline constexpr uint32_t kMaxHeifItems = 1024;

enum class StructureCheck {
    Sound,        // nothing in it asks more than the limits
    Damaged,      // a length or count runs past the file's end or is no length at all
    TooLarge,     // its metadata goes beyond kMaxPngMetadataBytes
    TooManyParts, // it holds more than kMaxHeifItems items
};

// Every chunk of a PNG walked by its length (nothing is read but the chunk headers): each must lie
// within the file, and the chunks but the image data may hold at most kMaxPngMetadataBytes.
StructureCheck CheckPngChunks(const std::string& path);

// The item count of a HEIF file's metadata box (its boxes walked by their sizes): at most
// kMaxHeifItems.
StructureCheck CheckHeifItems(const std::string& path);

} // namespace pixkit
