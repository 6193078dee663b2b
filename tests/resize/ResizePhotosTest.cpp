// The photo step: shrunk copies in the call's own folder, named like their sources, and what
// becomes of them in the mail.
#include "mail/MailRecorder.h"
#include "options/AttachOptionsDlg.h"
#include "platform/base/PathText.h"
#include "resize/ResizeFixture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

using mail_testing::MailRecorder;

using namespace resize_testing;

TEST(ResizePhotosTest, APhotoBecomesACopyOfItsTargetSizeNamedLikeItsSource) {
    MailRecorder fixture; // owns TMPDIR
    const QString source = MakePicture(fixture.WorkDir() + "/holiday.jpg", 1600, 1200);
    const QByteArray before = Digest(source);
    Dialog d;
    d.AddPhoto(source, 640, 480);

    d.dlg.ResizePhotos();
    ASSERT_EQ(d.dlg.m_arrResizedPhotos.size(), 1);
    const QString copy = d.dlg.m_arrResizedPhotos[0];
    EXPECT_EQ(platform::FileNameOf(copy), "holiday.jpg");
    EXPECT_TRUE(copy.startsWith(fixture.PrivateRoot() + '/'));
    EXPECT_TRUE(d.dlg.m_tempFolder.Owns(copy));
    EXPECT_EQ(PixelSize(copy), QSize(640, 480));
    EXPECT_EQ(Digest(source), before);
}

// A file that is there but holds no picture is left out. One that is gone, or is no longer a
// file, since the dialog listed it goes on as it is, for the hand-off to name it.
TEST(ResizePhotosTest, PhotosThatCannotBeReadAreSkippedOrPassedOnAndTheOthersKeepTheirOrder) {
    MailRecorder fixture;
    const QString w = fixture.WorkDir() + '/';
    Dialog d;
    d.AddPhoto(MakePicture(w + "first.jpg", 800, 600), 320, 240);
    d.AddPhoto(MakeFile(w + "text.jpg", "not a picture"), 320, 240);
    d.AddPhoto(MakeFile(w + "empty.jpg", {}), 320, 240);
    d.AddPhoto(w + "missing.jpg", 320, 240);
    QDir().mkpath(w + "folder.jpg");
    d.AddPhoto(w + "folder.jpg", 320, 240);
    ASSERT_EQ(::mkfifo(QFile::encodeName(w + "pipe.jpg").constData(), 0600), 0);
    d.AddPhoto(w + "pipe.jpg", 320, 240);
    d.AddPhoto(MakePicture(w + "third.png", 640, 480), 400, 300);

    d.dlg.ResizePhotos();
    ASSERT_EQ(d.dlg.m_arrResizedPhotos.size(), 5);
    EXPECT_EQ(platform::FileNameOf(d.dlg.m_arrResizedPhotos[0]), "first.jpg");
    EXPECT_TRUE(d.dlg.m_tempFolder.Owns(d.dlg.m_arrResizedPhotos[0]));
    EXPECT_EQ(d.dlg.m_arrResizedPhotos.mid(1, 3),
              (QStringList{w + "missing.jpg", w + "folder.jpg", w + "pipe.jpg"}));
    EXPECT_EQ(platform::FileNameOf(d.dlg.m_arrResizedPhotos[4]), "third.png");
    EXPECT_EQ(PixelSize(d.dlg.m_arrResizedPhotos[0]), QSize(320, 240));
    EXPECT_EQ(PixelSize(d.dlg.m_arrResizedPhotos[4]), QSize(400, 300));
}

TEST(ResizePhotosTest, NoCopyReplacesAnotherFileOrItsOwnSource) {
    MailRecorder fixture;
    Dialog d;
    d.AddPhoto(MakePicture(fixture.WorkDir() + "/x/p.jpg", 800, 600), 320, 240);
    d.AddPhoto(MakePicture(fixture.WorkDir() + "/y/p.jpg", 800, 600), 400, 300);
    d.dlg.ResizePhotos();
    ASSERT_EQ(d.dlg.m_arrResizedPhotos.size(), 2);
    const QString first = d.dlg.m_arrResizedPhotos[0];

    // A source that lies in the temporary folder, here one of the copies themselves.
    const QByteArray before = Digest(first);
    d.dlg.m_arrPhotos = {{first, 1, 320, 240, 160, 120}};
    d.dlg.ResizePhotos();
    ASSERT_EQ(d.dlg.m_arrResizedPhotos.size(), 3);
    const QStringList copies = d.dlg.m_arrResizedPhotos;
    EXPECT_EQ(QSet<QString>(copies.cbegin(), copies.cend()).size(), 3);
    for (const QString& copy : copies)
        EXPECT_EQ(platform::FileNameOf(copy), "p.jpg");
    EXPECT_EQ(Digest(first), before);
    EXPECT_EQ(PixelSize(first), QSize(320, 240));
    EXPECT_EQ(PixelSize(copies[1]), QSize(400, 300));
    EXPECT_EQ(PixelSize(copies[2]), QSize(160, 120));
}

// Nothing is written through a private folder someone else could have planted, and the photo
// still reaches the mail: as it is, as a video does when it cannot be compressed.
TEST(ResizePhotosTest, AnUnsafePrivateFolderIsRefusedAndThePhotoGoesAsItIs) {
    enum Plant { Link, OpenFolder, FileInItsPlace };
    for (const Plant plant : {Link, OpenFolder, FileInItsPlace}) {
        MailRecorder fixture;
        const QString elsewhere = fixture.Dir() + "/elsewhere";
        QDir().mkpath(elsewhere);
        ::chmod(QFile::encodeName(elsewhere).constData(), 0700);
        const QByteArray root = QFile::encodeName(fixture.PrivateRoot());
        switch (plant) {
        case Link:
            ASSERT_TRUE(QFile::link(elsewhere, fixture.PrivateRoot()));
            break;
        case OpenFolder:
            ASSERT_EQ(::mkdir(root.constData(), 0777), 0);
            ::chmod(root.constData(), 0777);
            break;
        case FileInItsPlace:
            MakeFile(fixture.PrivateRoot(), "x");
            break;
        }
        Dialog d;
        const QString source = MakePicture(fixture.WorkDir() + "/a.jpg", 800, 600);
        const QByteArray before = Digest(source);
        d.AddPhoto(source, 320, 240);
        d.dlg.m_bResizePhotos = 1;
        d.dlg.m_nPresetIndex = 0;

        d.dlg.ResizePhotos();
        EXPECT_EQ(d.dlg.m_arrResizedPhotos, QStringList{source}) << plant;
        EXPECT_TRUE(mail_testing::EntriesBelow(elsewhere).isEmpty()) << plant;
        if (plant == OpenFolder) {
            EXPECT_TRUE(mail_testing::EntriesBelow(fixture.PrivateRoot()).isEmpty());
        }
        d.dlg.SendAttachments();
        EXPECT_EQ(fixture.Attachments(), QStringList{source}) << plant;
        EXPECT_EQ(Digest(source), before) << plant;
    }
}

TEST(ResizePhotosTest, TheMailGetsTheShrunkCopyWhichOutlivesTheCallsCleanUp) {
    MailRecorder recorder;
    const QString w = recorder.WorkDir() + '/';
    Dialog d;
    d.AddPhoto(MakePicture(w + "holiday.jpg", 1600, 1200), 640, 480);
    d.AddPhoto(MakeFile(w + "broken.jpg", "not a picture"), 640, 480);
    d.dlg.m_bResizePhotos = 1;
    d.dlg.m_nPresetIndex = 2;

    d.dlg.ResizePhotos();
    ASSERT_EQ(d.dlg.m_arrResizedPhotos.size(), 1);
    const QString copy = d.dlg.m_arrResizedPhotos[0];
    d.dlg.SendAttachments();

    const QStringList seen = recorder.Attachments();
    ASSERT_EQ(seen.size(), 1); // the broken photo is missing
    EXPECT_EQ(platform::FileNameOf(seen[0]), "holiday.jpg");
    EXPECT_EQ(recorder.SeenPixelSize(0), QSize(640, 480));
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_EQ(PixelSize(seen[0]), QSize(640, 480));
    EXPECT_EQ(PixelSize(w + "holiday.jpg"), QSize(1600, 1200));
}

TEST(ResizePhotosTest, WhenEveryPhotoFailsTheMailHasNoAttachment) {
    MailRecorder recorder;
    Dialog d;
    d.AddPhoto(MakeFile(recorder.WorkDir() + "/a.jpg", "no"), 640, 480);
    d.AddPhoto(MakeFile(recorder.WorkDir() + "/b.png", "no"), 640, 480);
    d.dlg.m_bResizePhotos = 1;
    d.dlg.m_nPresetIndex = 0;

    d.dlg.ResizePhotos();
    d.dlg.SendAttachments();
    EXPECT_TRUE(recorder.Ran());
    EXPECT_TRUE(recorder.Attachments().isEmpty());
}
