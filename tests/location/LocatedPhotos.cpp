/*
 * Makes noise pictures that carry a location in one chosen metadata store, and reads back what
 * exiftool finds in such files. The writing half creates each picture first, then stamps tags on
 * it through exiftool. The reading half parses exiftool's JSON into one object per file, whose
 * "group:tag" keys the two lookup functions search. The halves share no state but the files on
 * disk.
 */
#include "tests/location/LocatedPhotos.h"

#include "tests/pixkit/TestPictures.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace location_testing {

namespace {

// A failed ASSERT_EQ leaves only this function: the test is marked failed, but the caller goes on
// with its next step. Overwriting in place keeps exiftool from leaving a backup copy beside each
// photo.
void RunExiftool(const QStringList& arguments) {
    QByteArray output;
    const int status = testing_support::RunProgram(
        "exiftool", QStringList{"-q", "-q", "-overwrite_original"} + arguments, &output);
    ASSERT_EQ(status, 0) << arguments.join(' ').toStdString() << "\n" << output.toStdString();
}

QStringList PlaceArguments(Place place) {
    // EXIF stores coordinates without a sign, so the hemisphere needs its own Ref tag.
    const QStringList gps = {"-GPSLatitude=48.8583", "-GPSLatitudeRef=N", "-GPSLongitude=2.2945",
                             "-GPSLongitudeRef=E",   "-GPSAltitude=35",   "-GPSAltitudeRef=0"};
    switch (place) {
    case Place::ExifGps:
        return gps;
    case Place::Thumbnail:
        // Nothing for the main image: WriteLocatedPhotos puts the ExifGps arguments on the
        // thumbnail instead.
        return {};
    case Place::Xmp:
        // XMP has no Ref tags for these, so the hemisphere letter is part of the value.
        return {"-XMP-exif:GPSLatitude=48.8583 N",
                "-XMP-exif:GPSLongitude=2.2945 E",
                "-XMP-photoshop:City=Ostrelburg",
                "-XMP-photoshop:State=Hochland",
                "-XMP-photoshop:Country=Ostrelien",
                "-XMP-iptcCore:Location=Kellerviertel",
                "-XMP-iptcExt:LocationShownCity=Ostrelburg",
                "-XMP-xmp:CreatorTool=Ostrel test"};
    case Place::Iptc:
        return {"-IPTC:City=Ostrelburg",
                "-IPTC:Sub-location=Kellerviertel",
                "-IPTC:Province-State=Hochland",
                "-IPTC:Country-PrimaryLocationName=Ostrelien",
                "-IPTC:Country-PrimaryLocationCode=OST",
                "-IPTC:Keywords=Urlaub"};
    }
    return {};
}

// exiftool writes no GPS property of the newer EXIF schema (CIPA's exifEX) by its name: one is
// put into the packet exiftool wrote, which is then written back whole.
void AddExifExGps(const QString& path) {
    QByteArray xmp;
    ASSERT_EQ(testing_support::RunProgram("exiftool", {"-q", "-q", "-b", "-XMP", path}, &xmp), 0);
    const QByteArray description = "<rdf:Description rdf:about=''";
    const qsizetype at = xmp.indexOf(description);
    ASSERT_GE(at, 0) << xmp.toStdString();
    // The text lands inside the opening tag, right after rdf:about, so it must start with a space
    // and hold only attributes: the namespace declaration and the property that uses it.
    xmp.insert(at + description.size(),
               " xmlns:exifEX='http://cipa.jp/exif/1.0/' exifEX:GPSHPositioningError='5/1'");
    const QString packet = path + ".xmp";
    testing_support::WriteFile(packet, xmp);
    RunExiftool({"-XMP<=" + packet, path});
    QFile::remove(packet);
}

} // namespace

const char* PlaceName(Place place) {
    switch (place) {
    case Place::ExifGps:
        return "ExifGps";
    case Place::Thumbnail:
        return "Thumbnail";
    case Place::Xmp:
        return "Xmp";
    case Place::Iptc:
        return "Iptc";
    }
    return "?";
}

void WriteLocatedPhotos(const QStringList& paths, int width, int height, Place place) {
    for (const QString& path : paths) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        pixkit_testing::WriteNoise(path, width, height);
    }
    const QStringList camera = {"-Make=" + QString(kMake), "-Model=" + QString(kModel),
                                "-DateTimeOriginal=" + QString(kDate)};
    // One run stamps all the files, which must exist by now.
    RunExiftool(camera + PlaceArguments(place) + paths);
    if (place == Place::Xmp) {
        for (const QString& path : paths)
            AddExifExGps(path);
    }
    if (place == Place::Thumbnail) {
        // A thumbnail that is a JPEG with a GPS directory of its own, as some cameras write.
        const QString thumbnail = QFileInfo(paths.first()).absolutePath() + "/thumbnail.jpg";
        pixkit_testing::WritePicture(thumbnail, 160, 120, {70, 140, 90});
        // The GPS tags must go in before the next call, which copies the thumbnail's bytes into
        // every photo.
        RunExiftool(PlaceArguments(Place::ExifGps) + QStringList{thumbnail});
        RunExiftool(QStringList{"-ThumbnailImage<=" + thumbnail} + paths);
        QFile::remove(thumbnail);
    }
}

QList<QJsonObject> ExiftoolTags(const QStringList& paths) {
    QByteArray output;
    testing_support::RunProgram("exiftool",
                                QStringList{"-q", "-j", "-G1", "-a", "-b", "-n"} + paths, &output);
    // Output that does not parse as a JSON array gives an empty list.
    QList<QJsonObject> tags;
    for (const QJsonValue& file : QJsonDocument::fromJson(output).array())
        tags.append(file.toObject());
    return tags;
}

QStringList LocationTags(const QJsonObject& tags) {
    static const QStringList kPlaceTags = {
        "City",       "Sub-location", "Province-State", "Country-PrimaryLocationName",
        "State",      "Country",      "Location",       "Country-PrimaryLocationCode",
        "CountryCode"};
    QStringList found;
    for (auto it = tags.begin(); it != tags.end(); ++it) {
        // "XMP-exif:GPSLatitude" splits into "XMP-exif" and "GPSLatitude", found by its tag name
        // though its group is not GPS. A key without a colon, such as "SourceFile", gives an empty
        // tag and matches nothing.
        const QString group = it.key().section(':', 0, 0);
        const QString tag = it.key().section(':', 1);
        if (group == "GPS" || tag.startsWith("GPS") || kPlaceTags.contains(tag) ||
            tag.startsWith("LocationShown") || tag.startsWith("LocationCreated"))
            found.append(it.key());
    }
    return found;
}

QByteArray Thumbnail(const QJsonObject& tags) {
    for (auto it = tags.begin(); it != tags.end(); ++it) {
        if (it.key().endsWith(":ThumbnailImage")) {
            const QString value = it.value().toString();
            // exiftool writes binary values as "base64:" and the data; the section after the first
            // colon drops that prefix, and base64 itself has no colon.
            return QByteArray::fromBase64(value.section(':', 1).toLatin1());
        }
    }
    return {};
}

} // namespace location_testing
