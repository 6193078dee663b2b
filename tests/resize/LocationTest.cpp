// Shrunk copies and where the photo was taken: with "Remove location" on, a copy keeps its date
// and camera but no GPS field and no XMP location; off, it keeps them; the source never changes.
#include "tests/mail/MailRecorder.h"
#include "tests/pixkit/TestPictures.h"
#include "tests/resize/ResizeFixture.h"

#include <QXmlStreamReader>
#include <gtest/gtest.h>

using mail_testing::MailRecorder;
using namespace resize_testing;
using namespace pixkit_testing;

namespace {

constexpr char kDate[] = "2024:06:01 09:30:00";

// JPEG keeps EXIF and XMP; this libvips writes PNG and TIFF copies with their XMP packet only.
bool CarriesExif(const QString& extension) {
    return extension == ".jpg";
}

// Whether the packet reads as XML to its end, processing instructions and all.
bool IsWellFormedXml(const std::string& packet) {
    QXmlStreamReader reader(QByteArray::fromStdString(packet));
    while (!reader.atEnd())
        reader.readNext();
    return !reader.hasError();
}

class LocationTest : public ::testing::TestWithParam<std::tuple<const char*, bool>> {};

} // namespace

TEST_P(LocationTest, ShrunkCopiesLoseTheLocationOnlyWhenAskedAndSourcesStayAsTheyAre) {
    const auto [extension, removeLocation] = GetParam();
    MailRecorder fixture;
    const QString source = fixture.WorkDir() + "/trip" + extension;
    WritePictureWithLocation(source, 1200, 900, kDate);
    const bool exif = CarriesExif(extension);
    // The source carries everything the copy is checked for.
    if (exif) {
        ASSERT_EQ(MetadataFields(source, "exif-ifd3-GPSLatitude").size(), 2);
    }
    ASSERT_NE(XmpPacket(source).find("GPSLatitude"), std::string::npos);
    const QByteArray before = Digest(source);

    Dialog d;
    d.AddPhoto(source, 640, 480);
    d.dlg.m_bRemoveLocation = removeLocation ? 1 : 0;
    d.dlg.ResizePhotos();
    ASSERT_EQ(d.dlg.m_arrResizedPhotos.size(), 1);
    const QString copy = d.dlg.m_arrResizedPhotos[0];
    ASSERT_TRUE(d.dlg.m_tempFolder.Owns(copy));
    EXPECT_EQ(PixelSize(copy), QSize(640, 480));

    // Date, camera and orientation stay either way.
    if (exif) {
        EXPECT_EQ(MetadataValue(copy, "exif-ifd2-DateTimeOriginal"), kDate);
        EXPECT_EQ(MetadataValue(copy, "exif-ifd0-Make"), "Ostrelcam");
        EXPECT_EQ(MetadataValue(copy, "exif-ifd0-Model"), "M1");
        EXPECT_EQ(MetadataValue(copy, "exif-ifd0-Orientation"), "1");
    }
    const std::string xmp = XmpPacket(copy);
    EXPECT_NE(xmp.find("xmp:CreatorTool=\"Ostrel test\""), std::string::npos) << xmp;
    EXPECT_TRUE(IsWellFormedXml(xmp)) << xmp;
    EXPECT_NE(xmp.find("<rdf:Description"), std::string::npos) << xmp;

    const QStringList gps = MetadataFields(copy, "exif-ifd3-");
    if (removeLocation) {
        EXPECT_TRUE(gps.isEmpty()) << gps.join(' ').toStdString();
        for (const char* left : {"GPS", "Munich", "City", "LocationShown"})
            EXPECT_EQ(xmp.find(left), std::string::npos) << left << " in " << xmp;
    } else {
        if (exif) {
            EXPECT_EQ(MetadataValue(copy, "exif-ifd3-GPSLatitude"), "48/1 8/1 30/1");
            EXPECT_EQ(MetadataValue(copy, "exif-ifd3-GPSLongitudeRef"), "E");
        }
        EXPECT_NE(xmp.find("exif:GPSLatitude=\"48,8.5N\""), std::string::npos) << xmp;
        // The newer EXIF schema's GPS fields too (CIPA's exifEX).
        EXPECT_NE(xmp.find("GPSHPositioningError"), std::string::npos) << xmp;
        EXPECT_NE(xmp.find("<photoshop:City>Munich</photoshop:City>"), std::string::npos);
    }
    EXPECT_EQ(Digest(source), before);
}

INSTANTIATE_TEST_SUITE_P(Formats, LocationTest,
                         ::testing::Combine(::testing::Values(".jpg", ".png", ".tif"),
                                            ::testing::Bool()));

// The dialog starts with the box ticked: a user who does nothing sends no location.
TEST(RemoveLocationDefault, IsOnWhenTheDialogIsMade) {
    Dialog d;
    EXPECT_EQ(d.dlg.m_bRemoveLocation, 1);
}
