// No location leaves by mistake: photos with their location in the EXIF GPS directory, in the
// EXIF thumbnail's own GPS directory, in XMP and in IPTC-IIM, in JPEG, PNG, TIFF, HEIC, WebP and
// AVIF, are sent through the real dialog to the real xdg-email, shrunk and at their own size.
// exiftool reads what the mail program got: with "Remove location" on, no location anywhere in
// it, date and camera kept, pixels untouched at full size; with it off, the location is there.
#include "options/AttachOptionsDlg.h"
#include "platform/base/PathText.h"
#include "platform/ui/ResourceDialog.h"
#include "tests/location/LocatedPhotos.h"
#include "tests/mail/MailRecorder.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <tuple>
#include <vips/vips8>

using mail_testing::MailRecorder;
using namespace location_testing;

namespace {

enum class Mode { Shrunk, FullSize };

// The formats that can hold each place (exiftool writes no thumbnail or IPTC into the others).
QStringList ExtensionsFor(Place place) {
    switch (place) {
    case Place::ExifGps:
    case Place::Xmp:
        return {".jpg", ".png", ".tif", ".heic", ".webp", ".avif"};
    case Place::Thumbnail:
        return {".jpg"};
    case Place::Iptc:
        return {".jpg", ".png", ".tif"};
    }
    return {};
}

// What the savers of shrunk copies carry over of each place with "Remove location" off: libvips
// writes no EXIF into TIFF and no IPTC into PNG, of a TIFF's IPTC block only its first quarter
// (it counts the block in bytes where the tag counts 4-byte words), and reads no XMP from HEIF.
bool ShrunkCopyCarries(const QString& extension, Place place) {
    if (extension == ".tif")
        return place == Place::Xmp;
    if (extension == ".png")
        return place != Place::Iptc;
    if (extension == ".heic" || extension == ".avif")
        return place == Place::ExifGps;
    return true;
}

// Whether a shrunk copy of the format keeps its EXIF (date and camera).
bool ShrunkCopyHasExif(const QString& extension) {
    return extension != ".tif";
}

QString ExtensionOf(const QString& path) {
    return platform::ExtensionOf(path).toLower();
}

QByteArray Digest(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly)
               ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
               : QByteArray();
}

// The decoded pixels, for telling whether a copy's picture is its source's.
QByteArray Pixels(const QString& path) {
    const vips::VImage image = vips::VImage::new_from_file(QFile::encodeName(path).constData());
    size_t size = 0;
    void* memory = vips_image_write_to_memory(image.get_image(), &size);
    QByteArray pixels(static_cast<const char*>(memory), static_cast<qsizetype>(size));
    g_free(memory);
    return pixels;
}

int Width(const QString& path) {
    return vips::VImage::new_from_file(QFile::encodeName(path).constData()).width();
}

// One send through the real dialog: Resize ticked (320 X 240) for shrunk photos, Remove
// location as asked, then Send. Message boxes are answered and their texts kept.
QStringList SendThroughTheDialog(const QStringList& photos, Mode mode, bool removeLocation) {
    QStringList boxes;
    const QStringList others;
    CAttachOptionsDlg dialog(photos, {}, &others, nullptr);
    testing_support::ModalWatcher watcher([&](QWidget* window) {
        if (window != dialog.GetWindow()) {
            boxes.append(testing_support::MessageBoxText(window));
            testing_support::CloseMessageBox(window);
            return;
        }
        testing_support::SetCheck(window, IDC_RESIZE_PHOTOS, mode == Mode::Shrunk);
        auto* box =
            qobject_cast<QAbstractButton*>(platform::FindControl(window, IDC_REMOVE_LOCATION));
        EXPECT_TRUE(box->isEnabled()) << "a photo carries a location: the choice is the user's";
        if (box->isChecked() != removeLocation)
            testing_support::ClickControl(window, IDC_REMOVE_LOCATION);
        testing_support::ClickControl(window, platform::IDOK);
    });
    dialog.DoModal();
    return boxes;
}

class LocationTableTest : public ::testing::TestWithParam<std::tuple<Place, Mode, bool>> {};

} // namespace

TEST_P(LocationTableTest, NothingSentTellsTheLocationUnlessTheUserKeepsIt) {
    const auto [place, mode, removeLocation] = GetParam();
    MailRecorder recorder;
    const QString w = recorder.WorkDir() + "/";
    const QSize size = mode == Mode::Shrunk ? QSize(480, 360) : QSize(300, 225);
    QStringList photos;
    for (const QString& extension : ExtensionsFor(place))
        photos.append(w + "trip" + extension.mid(1) + extension);
    WriteLocatedPhotos(photos, size.width(), size.height(), place);
    if (HasFatalFailure())
        return;
    QList<QByteArray> digests;
    const QList<QJsonObject> sourceTags = ExiftoolTags(photos);
    ASSERT_EQ(sourceTags.size(), photos.size());
    for (int i = 0; i < photos.size(); ++i) {
        ASSERT_FALSE(LocationTags(sourceTags[i]).isEmpty() && Thumbnail(sourceTags[i]).isEmpty())
            << photos[i].toStdString() << " carries no location to remove";
        digests.append(Digest(photos[i]));
    }

    const QStringList boxes = SendThroughTheDialog(photos, mode, removeLocation);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();

    const QStringList sent = recorder.Attachments();
    ASSERT_EQ(sent.size(), photos.size()) << sent.join(' ').toStdString();
    // What the mail program got, looked at by exiftool.
    QStringList seenFiles;
    for (int i = 0; i < photos.size(); ++i) {
        seenFiles.append(recorder.Dir() + "/seen" + QString::number(i) + ExtensionOf(sent[i]));
        testing_support::WriteFile(seenFiles.last(), recorder.SeenBytes(i));
    }
    const QList<QJsonObject> seenTags = ExiftoolTags(seenFiles);
    ASSERT_EQ(seenTags.size(), photos.size());
    for (int i = 0; i < photos.size(); ++i) {
        const QString& photo = photos[i];
        const QString extension = ExtensionOf(photo);
        SCOPED_TRACE(photo.toStdString());
        const QString& seen = seenFiles[i];
        const QJsonObject& tags = seenTags[i];
        ASSERT_FALSE(tags.isEmpty());
        const QByteArray bytes = recorder.SeenBytes(i);
        const QByteArray thumbnail = Thumbnail(tags);

        if (mode == Mode::FullSize) {
            EXPECT_EQ(Width(seen), size.width());
            EXPECT_EQ(Pixels(seen), Pixels(photo)) << "the picture itself is untouched";
            EXPECT_EQ(platform::FileNameOf(sent[i]), platform::FileNameOf(photo));
        } else {
            EXPECT_EQ(Width(seen), 320);
        }
        const bool exif = mode == Mode::FullSize || ShrunkCopyHasExif(extension);
        if (exif) {
            EXPECT_EQ(tags.value("ExifIFD:DateTimeOriginal").toString(), kDate);
            EXPECT_EQ(tags.value("IFD0:Make").toString(), kMake);
            EXPECT_EQ(tags.value("IFD0:Model").toString(), kModel);
        }

        if (removeLocation) {
            EXPECT_TRUE(LocationTags(tags).isEmpty()) << LocationTags(tags).join(' ').toStdString();
            EXPECT_TRUE(thumbnail.isEmpty()) << "the thumbnail goes with its own GPS directory";
            for (const QString& name : kPlaceNames)
                EXPECT_FALSE(bytes.contains(name.toUtf8())) << name.toStdString();
            // Only the location goes: the rest of its kind of metadata stays.
            if (mode == Mode::FullSize && place == Place::Xmp) {
                EXPECT_EQ(tags.value("XMP-xmp:CreatorTool").toString(), "Ostrel test");
            }
            if (mode == Mode::FullSize && place == Place::Iptc) {
                EXPECT_EQ(tags.value("IPTC:Keywords").toString(), "Urlaub");
            }
        } else if (mode == Mode::FullSize) {
            EXPECT_EQ(sent[i], photo) << "nothing to remove: the photo itself goes";
        } else if (ShrunkCopyCarries(extension, place)) {
            if (place == Place::Thumbnail) {
                const QString saved = recorder.Dir() + "/thumbnail" + QString::number(i) + ".jpg";
                testing_support::WriteFile(saved, thumbnail);
                EXPECT_FALSE(LocationTags(ExiftoolTags({saved}).value(0)).isEmpty());
            } else {
                EXPECT_FALSE(LocationTags(tags).isEmpty());
            }
        }
        // The user's own file is never changed.
        EXPECT_EQ(Digest(photo), digests[i]);
    }
    // Nothing of the call is left but the outbox's references.
    EXPECT_TRUE(QDir(recorder.PrivateRoot()).entryList({"ostrel-call-*"}).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Places, LocationTableTest,
    ::testing::Combine(::testing::Values(Place::ExifGps, Place::Thumbnail, Place::Xmp, Place::Iptc),
                       ::testing::Values(Mode::Shrunk, Mode::FullSize), ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<Place, Mode, bool>>& info) {
        return std::string(PlaceName(std::get<0>(info.param))) +
               (std::get<1>(info.param) == Mode::Shrunk ? "Shrunk" : "FullSize") +
               (std::get<2>(info.param) ? "Removed" : "Kept");
    });

// A photo whose location cannot be taken out (here a HEIC whose EXIF block has a damaged
// header, which may still tell anything) goes as it is, and the box before the mail program
// opens says that its location goes with it.
TEST(LocationKeptTest, APhotoWhoseLocationCannotBeRemovedIsNamedAndGoesAsItIs) {
    MailRecorder recorder;
    const QString photo = recorder.WorkDir() + "/odd.heic";
    WriteLocatedPhotos({photo}, 300, 225, Place::ExifGps);
    if (HasFatalFailure())
        return;
    QFile file(photo);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const qsizetype header = bytes.indexOf(QByteArray("Exif\0\0II*\0", 10));
    ASSERT_GE(header, 0);
    bytes[header + 8] = '?';
    file.seek(0);
    file.write(bytes);
    file.close();

    const QStringList boxes = SendThroughTheDialog({photo}, Mode::FullSize, true);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains("odd.heic: its location could not be removed"))
        << boxes[0].toStdString();
    EXPECT_EQ(recorder.Attachments(), QStringList{photo});
    EXPECT_EQ(Digest(photo), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
}

// Cameras and phones append further pictures to a JPEG (a second view, a depth map, listed in
// an MPF index), each with EXIF of its own. Sent at its size, the copy's appended picture loses
// its GPS directory too, where it lies: its length, and so the index, stay.
TEST(LocationTrailerTest, APictureAppendedToAJpegLosesItsLocationToo) {
    MailRecorder recorder;
    const QString w = recorder.WorkDir() + "/";
    WriteLocatedPhotos({w + "first.jpg", w + "second.jpg"}, 300, 225, Place::ExifGps);
    if (HasFatalFailure())
        return;
    QFile first(w + "first.jpg"), second(w + "second.jpg");
    ASSERT_TRUE(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
    const QByteArray head = first.readAll(), tail = second.readAll();
    const QString photo = w + "pair.jpg";
    testing_support::WriteFile(photo, head + tail);

    EXPECT_TRUE(SendThroughTheDialog({photo}, Mode::FullSize, true).isEmpty());
    ASSERT_EQ(recorder.Attachments().size(), 1);
    const QByteArray sent = recorder.SeenBytes(0);
    const qsizetype appended = sent.indexOf("\xFF\xD8\xFF", 2);
    ASSERT_GT(appended, 0);
    EXPECT_EQ(sent.size() - appended, tail.size());
    testing_support::WriteFile(recorder.Dir() + "/sent.jpg", sent);
    testing_support::WriteFile(recorder.Dir() + "/appended.jpg", sent.mid(appended));
    const QList<QJsonObject> tags =
        ExiftoolTags({recorder.Dir() + "/sent.jpg", recorder.Dir() + "/appended.jpg"});
    ASSERT_EQ(tags.size(), 2);
    for (const QJsonObject& picture : tags) {
        EXPECT_TRUE(LocationTags(picture).isEmpty())
            << LocationTags(picture).join(' ').toStdString();
        EXPECT_EQ(picture.value("IFD0:Make").toString(), kMake);
    }
}

// A phone's motion photo appends a video, which keeps where it was shot in a box of its own;
// that is not taken out of a copy, so the photo goes as it is, and the box says so.
TEST(LocationTrailerTest, AJpegWithAVideoThatTellsTheLocationIsNamed) {
    MailRecorder recorder;
    const QString photo = recorder.WorkDir() + "/motion.jpg";
    WriteLocatedPhotos({photo}, 300, 225, Place::Xmp);
    if (HasFatalFailure())
        return;
    QFile file(photo);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(QByteArray("\0\0\0\x18"
                          "ftypmp42\0\0\0\0mp42isom\0\0\0\x1c\xA9xyz\0\x12\x15\xC7"
                          "+48.8583+002.2945/",
                          52));
    file.close();
    const QByteArray before = Digest(photo);

    const QStringList boxes = SendThroughTheDialog({photo}, Mode::FullSize, true);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains("motion.jpg: its location could not be removed"))
        << boxes[0].toStdString();
    EXPECT_EQ(recorder.Attachments(), QStringList{photo});
    EXPECT_EQ(Digest(photo), before);
}
