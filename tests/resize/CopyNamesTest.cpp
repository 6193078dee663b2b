// Each photo's copy arrives under a name of its own: photos whose names differ get copies whose
// names differ, even when their copies are all JPEGs; photos of one name keep it, each copy in a
// subfolder of its own.
#include "photo/PhotoCopy.h"
#include "platform/base/PathText.h"
#include "tests/mail/MailRecorder.h"
#include "tests/pixkit/TestPictures.h"
#include "tests/resize/ResizeFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QSet>
#include <gtest/gtest.h>

using mail_testing::MailRecorder;
using namespace resize_testing;

TEST(CopyNamesTest, CopiesOfPhotosWithDifferentNamesHaveDifferentNames) {
    struct Case {
        QStringList sources;
        QStringList copies;
    };
    const Case cases[] = {
        {{"/p/IMG.heic", "/p/IMG.avif", "/p/IMG.webp"},
         {"IMG.heic.jpg", "IMG.avif.jpg", "IMG.webp.jpg"}},
        {{"/p/IMG.heic", "/p/IMG.jpg"}, {"IMG.heic.jpg", "IMG.jpg"}},
        {{"/p/IMG.jpg", "/p/IMG.HEIF"}, {"IMG.jpg", "IMG.HEIF.jpg"}},
        // Case does not tell names apart on the recipient's side.
        {{"/p/IMG.HEIC", "/p/img.JPG"}, {"IMG.HEIC.jpg", "img.JPG"}},
        // No name is shared: each keeps the usual one.
        {{"/p/a.heic", "/p/b.webp", "/p/c.png"}, {"a.jpg", "b.jpg", "c.png"}},
        // One name from two folders: one copy name, kept apart by the temporary folder.
        {{"/p/IMG.heic", "/q/IMG.heic"}, {"IMG.jpg", "IMG.jpg"}},
        {{"/p/IMG.heic", "/q/IMG.heic", "/r/IMG.jpg"}, {"IMG.heic.jpg", "IMG.heic.jpg", "IMG.jpg"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PhotoCopyFileNames(c.sources), c.copies) << c.sources.join(' ').toStdString();
}

TEST(CopyNamesTest, PhotosOfOneStemInEveryPhoneFormatArriveEachUnderItsOwnName) {
    MailRecorder recorder;
    const QString w = recorder.WorkDir() + '/';
    QDir().mkpath(w + "other");
    const QStringList sources = {w + "IMG.heic", w + "IMG.avif", w + "IMG.webp", w + "IMG.jpg",
                                 w + "other/IMG.jpg"};
    Dialog d;
    for (int i = 0; i < sources.size(); ++i) {
        pixkit_testing::WriteCameraPhoto(sources[i], 640, 480, i);
        d.AddPhoto(sources[i], 320, 240);
    }
    d.dlg.m_bResizePhotos = 1;
    d.dlg.m_nPresetIndex = 0;
    d.dlg.ResizePhotos();
    d.dlg.SendAttachments();
    const QStringList sent = recorder.Attachments();
    ASSERT_EQ(sent.size(), sources.size());
    QStringList names;
    for (const QString& path : sent)
        names.append(platform::FileNameOf(path));
    EXPECT_EQ(names,
              (QStringList{"IMG.heic.jpg", "IMG.avif.jpg", "IMG.webp.jpg", "IMG.jpg", "IMG.jpg"}));
    // Five files, each a shrunk JPEG of its own photo.
    EXPECT_EQ(QSet<QString>(sent.begin(), sent.end()).size(), sources.size());
    QSet<QByteArray> contents;
    for (int i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(recorder.SeenPixelSize(i), QSize(320, 240)) << names[i].toStdString();
        EXPECT_FALSE(sent[i].startsWith(w)) << sent[i].toStdString();
        contents.insert(recorder.SeenBytes(i));
    }
    EXPECT_EQ(contents.size(), sources.size());
}
