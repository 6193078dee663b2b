// The photo step: shrunk copies in the call's own folder, named like their sources, and what
// becomes of them in the mail.
#include "options/AttachOptionsDlg.h"
#include "platform/base/PathText.h"
#include "platform/ui/ResourceContext.h"
#include "resources/ResourceIds.h"
#include "tests/mail/MailRecorder.h"
#include "tests/resize/ResizeFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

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

// A photo that cannot be read or shrunk goes on as it is: one that holds no picture is named with
// its reason, one that is gone or no longer a file since the dialog listed it is left for the
// hand-off to name.
TEST(ResizePhotosTest, PhotosThatCannotBeReadArePassedOnAndTheOthersKeepTheirOrder) {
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
    ASSERT_EQ(d.dlg.m_arrResizedPhotos.size(), 7);
    EXPECT_EQ(platform::FileNameOf(d.dlg.m_arrResizedPhotos[0]), "first.jpg");
    EXPECT_TRUE(d.dlg.m_tempFolder.Owns(d.dlg.m_arrResizedPhotos[0]));
    EXPECT_EQ(d.dlg.m_arrResizedPhotos.mid(1, 5),
              (QStringList{w + "text.jpg", w + "empty.jpg", w + "missing.jpg", w + "folder.jpg",
                           w + "pipe.jpg"}));
    EXPECT_EQ(platform::FileNameOf(d.dlg.m_arrResizedPhotos[6]), "third.png");
    EXPECT_EQ(PixelSize(d.dlg.m_arrResizedPhotos[0]), QSize(320, 240));
    EXPECT_EQ(PixelSize(d.dlg.m_arrResizedPhotos[6]), QSize(400, 300));
    ASSERT_EQ(d.dlg.m_arrFullSize.size(), 2u);
    EXPECT_EQ(d.dlg.m_arrFullSize[0].strPath, w + "text.jpg");
    EXPECT_EQ(d.dlg.m_arrFullSize[1].strPath, w + "empty.jpg");
    EXPECT_EQ(d.dlg.m_arrFullSize[0].nReasonId, IDS_FULL_SIZE_DAMAGED);
}

// A picture that loads but cannot take its target size (none, or one beyond any picture the
// library makes) goes on as it is, named as one it cannot shrink, on a pool and on one worker
// alike; nothing of its copy is left in the private folder, and the photos around it are shrunk.
TEST(ResizePhotosTest, APictureThatCannotTakeItsTargetSizeIsPassedOnAndNamed) {
    MailRecorder fixture;
    const QString w = fixture.WorkDir() + '/';
    MakePicture(w + "a/p.jpg", 800, 600);
    MakePicture(w + "b/p.jpg", 800, 600);
    MakePicture(w + "c/p.jpg", 800, 600);
    for (const int workers : {1, 4}) {
        SCOPED_TRACE(workers);
        Dialog d;
        d.dlg.m_nResizeWorkers = workers;
        d.AddPhoto(w + "a/p.jpg", 320, 240);
        d.AddPhoto(w + "b/p.jpg", 0, 0);
        d.AddPhoto(w + "c/p.jpg", 20000, 15000);
        d.AddPhoto(MakePicture(w + "last.png", 640, 480), 400, 300);
        d.dlg.ResizePhotos();
        ASSERT_EQ(d.dlg.m_arrResizedPhotos.size(), 4);
        EXPECT_TRUE(d.dlg.m_tempFolder.Owns(d.dlg.m_arrResizedPhotos[0]));
        EXPECT_EQ(PixelSize(d.dlg.m_arrResizedPhotos[0]), QSize(320, 240));
        EXPECT_EQ(d.dlg.m_arrResizedPhotos.mid(1, 2), (QStringList{w + "b/p.jpg", w + "c/p.jpg"}));
        EXPECT_EQ(PixelSize(d.dlg.m_arrResizedPhotos[3]), QSize(400, 300));
        ASSERT_EQ(d.dlg.m_arrFullSize.size(), 2u);
        EXPECT_EQ(d.dlg.m_arrFullSize[0].strPath, w + "b/p.jpg");
        EXPECT_EQ(d.dlg.m_arrFullSize[1].strPath, w + "c/p.jpg");
        EXPECT_EQ(d.dlg.m_arrFullSize[0].nReasonId, IDS_FULL_SIZE_DAMAGED);
        // 300 megapixels are more than the library decodes.
        EXPECT_EQ(d.dlg.m_arrFullSize[1].nReasonId, IDS_FULL_SIZE_TOO_LARGE);
        // Only the two copies are left in the private folder.
        QStringList files;
        QDirIterator it(d.dlg.m_tempFolder.Folder(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
        files.sort();
        QStringList copies{d.dlg.m_arrResizedPhotos[0], d.dlg.m_arrResizedPhotos[3]};
        copies.sort();
        EXPECT_EQ(files, copies);
    }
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

// Nothing is written through a private folder someone else could have planted, and the plant
// does not switch the resizing off: the copy is made in another private folder of the user's.
TEST(ResizePhotosTest, APlantedPrivateFolderIsPassedOverAndThePhotoIsStillShrunk) {
    enum Plant { Link, OpenFolder, FileInItsPlace, OtherUsersFolder };
    for (const Plant plant : {Link, OpenFolder, FileInItsPlace, OtherUsersFolder}) {
        // Only the superuser can give a folder to another user; anyone else plants the rest.
        const bool needsAnotherOwner = plant == OpenFolder || plant == OtherUsersFolder;
        if (needsAnotherOwner && ::geteuid() != 0) {
            std::cout << "[ SKIPPED  ] plant " << plant
                      << ": a folder of another user can be made only by the superuser\n";
            continue;
        }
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
            ASSERT_EQ(::chown(root.constData(), 65534, 65534), 0);
            break;
        case FileInItsPlace:
            MakeFile(fixture.PrivateRoot(), "x");
            break;
        case OtherUsersFolder:
            ASSERT_EQ(::mkdir(root.constData(), 0700), 0);
            ASSERT_EQ(::chown(root.constData(), 65534, 65534), 0);
            break;
        }
        const QStringList plantedBefore = mail_testing::EntriesBelow(fixture.PrivateRoot());
        Dialog d;
        const QString source = MakePicture(fixture.WorkDir() + "/a.jpg", 800, 600);
        const QByteArray before = Digest(source);
        d.AddPhoto(source, 320, 240);
        d.dlg.m_bResizePhotos = 1;
        d.dlg.m_nPresetIndex = 0;

        d.dlg.ResizePhotos();
        ASSERT_EQ(d.dlg.m_arrResizedPhotos.size(), 1) << plant;
        const QString copy = d.dlg.m_arrResizedPhotos[0];
        EXPECT_TRUE(d.dlg.m_tempFolder.Owns(copy)) << plant;
        EXPECT_TRUE(copy.startsWith(fixture.PrivateRoot() + '-')) << plant;
        EXPECT_EQ(PixelSize(copy), QSize(320, 240)) << plant;
        EXPECT_TRUE(d.dlg.m_arrFullSize.empty()) << plant;
        EXPECT_TRUE(mail_testing::EntriesBelow(elsewhere).isEmpty()) << plant;
        EXPECT_EQ(mail_testing::EntriesBelow(fixture.PrivateRoot()), plantedBefore) << plant;
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(platform::FolderWithSlashOf(copy)).constData(), &info),
                  0);
        EXPECT_EQ(info.st_uid, ::geteuid()) << plant;
        d.dlg.SendAttachments();
        ASSERT_EQ(fixture.Attachments().size(), 1) << plant;
        EXPECT_EQ(fixture.SeenPixelSize(0), QSize(320, 240)) << plant;
        EXPECT_EQ(Digest(source), before) << plant;
    }
}

// A strict umask leaves the private folder of the user's own without write access for its
// owner; the next call gives it its mode back rather than refuse it for good.
TEST(ResizePhotosTest, AStrictUmaskDoesNotTurnTheResizingOffForLaterCalls) {
    MailRecorder fixture;
    const QString source = MakePicture(fixture.WorkDir() + "/a.jpg", 800, 600);
    for (const mode_t umask : {mode_t(0277), mode_t(022)}) {
        const mode_t old = ::umask(umask);
        Dialog d;
        d.AddPhoto(source, 320, 240);
        d.dlg.ResizePhotos();
        ::umask(old);
        ASSERT_EQ(d.dlg.m_arrResizedPhotos.size(), 1) << umask;
        const QString copy = d.dlg.m_arrResizedPhotos[0];
        EXPECT_TRUE(copy.startsWith(fixture.PrivateRoot() + "/call-")) << umask;
        EXPECT_EQ(PixelSize(copy), QSize(320, 240)) << umask;
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(fixture.PrivateRoot()).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0700u) << umask;
        ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u) << umask;
    }
}

TEST(ResizePhotosTest, TheMailGetsTheShrunkCopyWhichOutlivesTheCallsCleanUp) {
    MailRecorder recorder;
    const QString w = recorder.WorkDir() + '/';
    Dialog d;
    d.AddPhoto(MakePicture(w + "holiday.jpg", 1600, 1200), 640, 480);
    d.dlg.m_bResizePhotos = 1;
    d.dlg.m_nPresetIndex = 2;

    d.dlg.ResizePhotos();
    ASSERT_EQ(d.dlg.m_arrResizedPhotos.size(), 1);
    const QString copy = d.dlg.m_arrResizedPhotos[0];
    d.dlg.SendAttachments();

    const QStringList seen = recorder.Attachments();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(platform::FileNameOf(seen[0]), "holiday.jpg");
    EXPECT_EQ(recorder.SeenPixelSize(0), QSize(640, 480));
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_EQ(PixelSize(seen[0]), QSize(640, 480));
    EXPECT_EQ(PixelSize(w + "holiday.jpg"), QSize(1600, 1200));
}

// A file named like a photo that cannot be read or shrunk is still what the user selected: it
// goes as it is, and one box before the mail program opens names it.
TEST(ResizePhotosTest, PhotosThatCannotBeShrunkGoAsTheyAreAndOneBoxNamesThem) {
    MailRecorder recorder;
    const QString w = recorder.WorkDir() + '/';
    Dialog d;
    const QString good = MakePicture(w + "holiday.jpg", 1600, 1200);
    const QString text = MakeFile(w + "a.jpg", "no");
    const QString empty = MakeFile(w + "b.png", {});
    d.AddPhoto(text, 640, 480);
    d.AddPhoto(good, 640, 480);
    d.AddPhoto(empty, 640, 480);
    d.dlg.m_bResizePhotos = 1;
    d.dlg.m_nPresetIndex = 0;

    d.dlg.ResizePhotos();
    QStringList boxes;
    {
        testing_support::ModalWatcher watcher([&](QWidget* modal) {
            boxes.append(testing_support::MessageBoxText(modal));
            // The mail program has not been run yet when the box shows.
            boxes.last() += recorder.Ran() ? " (after the hand-off)" : "";
            testing_support::CloseMessageBox(modal);
        });
        d.dlg.SendAttachments();
    }
    const QStringList seen = recorder.Attachments();
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen[0], text);
    EXPECT_EQ(recorder.SeenPixelSize(1), QSize(640, 480));
    EXPECT_EQ(seen[2], empty);
    const QString expected = QStringList{platform::LoadResString(IDS_FULL_SIZE_INTRO),
                                         platform::FormatResString(IDS_FULL_SIZE_DAMAGED, text),
                                         platform::FormatResString(IDS_FULL_SIZE_DAMAGED, empty)}
                                 .join('\n');
    EXPECT_EQ(boxes, QStringList{expected});
}
