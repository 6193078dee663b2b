#pragma once
// Photos that tell where they were taken, each in one place of its metadata, written by libvips
// and exiftool; and what exiftool, an independent reader, finds in a file.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace location_testing {

// Where a photo keeps its location.
enum class Place {
    ExifGps,   // the EXIF GPS directory
    Thumbnail, // the GPS directory of the JPEG thumbnail in EXIF's second directory (IFD1)
    Xmp,       // XMP: exif and exifEX GPS, photoshop City/State/Country, IPTC location and
               // location shown
    Iptc,      // IPTC-IIM: City, Sub-location, Province-State, Country name and code
};
const char* PlaceName(Place place);

// The capture date and camera every located photo carries beside its location.
inline constexpr char kDate[] = "2024:06:01 09:30:00";
inline constexpr char kMake[] = "Ostrelcam";
inline constexpr char kModel[] = "M1";
// The place names written; no other metadata holds them.
inline const QStringList kPlaceNames = {"Ostrelburg", "Kellerviertel", "Hochland", "Ostrelien"};

// Writes a photo of noise (which no shrunk copy outgrows) of width x height in the format its
// extension names, with date, camera and its
// location in the given place only. Every path must be able to hold that place.
void WriteLocatedPhotos(const QStringList& paths, int width, int height, Place place);

// What exiftool reads in the files (every group, binary values as base64), one object per file
// in their order; one run of exiftool for them all.
QList<QJsonObject> ExiftoolTags(const QStringList& paths);

// The tags of those that tell a location: any of the GPS group or named GPS..., the place
// names of IPTC, XMP and Photoshop, location shown or created.
QStringList LocationTags(const QJsonObject& tags);

// The EXIF thumbnail's bytes; empty when there is none.
QByteArray Thumbnail(const QJsonObject& tags);

} // namespace location_testing
