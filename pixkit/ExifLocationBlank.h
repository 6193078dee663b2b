#pragma once
// Location taken out of an EXIF block (a TIFF structure) where it lies, every byte of the block
// kept in its place: for files that hold EXIF inside boxes no library here can rewrite.

#include <cstddef>

namespace pixkit {

// Empties the block's GPS directories (its own and its thumbnail's: entries and values zeroed,
// and the entries that point to them taken out of their directories), zeroes its maker note and its
// thumbnail, and unlinks the thumbnail's directory. False, with the block possibly half blanked,
// when its structure cannot be followed.
bool BlankExifLocation(unsigned char* tiff, std::size_t size);

// Whether the block tells a location: blanking it as above, maker note aside, would change it.
bool ExifCarriesLocation(const unsigned char* tiff, std::size_t size);

} // namespace pixkit
