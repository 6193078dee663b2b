// The mail hand-off of the options dialog: which files go, in what order, the messages, and the
// clean-up of the call's copies. Records are set directly; the real xdg-email runs.
#include "options/AttachOptionsDlg.h"
#include "platform/ui/ResourceContext.h"
#include "tests/mail/DesktopMail.h"
#include "tests/mail/MailRecorder.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using mail_testing::MailRecorder;

namespace {

// Answers the path it was given, so that a file can be written inside the expression that lists
// it.
QString Make(const QString& path, const QByteArray& bytes) {
    testing_support::WriteFile(path, bytes);
    return path;
}

// A file that is missing or cannot be opened answers the same as an empty one, so compare only
// with text that is not empty.
QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A dialog over the given files, as the send sequence finds it after the preparation steps.
struct Dialog {
    explicit Dialog(const QStringList& others)
        : m_others(others), dlg({}, {}, &m_others, nullptr) {}
    void AddPhoto(const QString& path) {
        dlg.m_arrPhotos.push_back({path, 1, 1600, 1200, 640, 480});
    }
    void AddVideo(const QString& path) { dlg.m_arrVideos.push_back({path, 1}); }
    // A copy of this call's, written with bytes.
    QString Copy(const QString& name, const QByteArray& bytes) {
        // The path comes from the dialog's own m_tempFolder, which is what makes the file one of
        // the call's copies; a file written with Make alone is not.
        return Make(dlg.m_tempFolder.NewCopyPath(name), bytes);
    }

    // Must stay declared before dlg: members are initialised in the order of declaration, and dlg
    // is given this list's address.
    QStringList m_others;
    CAttachOptionsDlg dlg;
};

// Runs SendAttachments, answering its message boxes; answers their texts.
QStringList SendAndAnswer(CAttachOptionsDlg& dlg) {
    QStringList texts;
    // Lives across SendAttachments and closes each box it sees, since an open modal box would hold
    // up the call. It writes into texts by reference, so texts is declared first.
    testing_support::ModalWatcher watcher([&texts](QWidget* modal) {
        texts.append(testing_support::MessageBoxText(modal));
        testing_support::CloseMessageBox(modal);
    });
    dlg.SendAttachments();
    return texts;
}

} // namespace

// The resized list goes only when resizing is on and the preset is not -1, while the compressed
// list depends on its flag alone. The row {1, 3, 1} sends r1.jpg, c1.avi, c2.avi, o1.txt, o2.pdf.
TEST(SendAttachmentsTest, TheOptionsChooseTheListsAndTheOrderIsPhotosVideosOthers) {
    struct Case {
        int resize, preset, compress;
        bool resizedGo, compressedGo;
    };
    const Case cases[] = {
        {0, -1, 0, false, false}, {1, -1, 0, false, false}, // no preset: the photos go unchanged
        {0, 2, 0, false, false},  {1, 0, 0, true, false},
        {0, -1, 1, false, true},  {1, 3, 1, true, true},
    };
    for (const Case& c : cases) {
        MailRecorder recorder;
        const QString w = recorder.WorkDir() + '/';
        Dialog d({Make(w + "o1.txt", "o1"), Make(w + "o2.pdf", "o2")});
        d.AddPhoto(Make(w + "p1.jpg", "p1"));
        d.AddPhoto(Make(w + "p2.png", "p2"));
        d.AddVideo(Make(w + "v1.avi", "v1"));
        // Both result lists are filled in every case, even with the option off, so the options
        // must decide and not whether a list is empty. Their lengths differ from the sources' (one
        // for two photos, two for one video), so a list has to be taken whole.
        d.dlg.m_arrResizedPhotos = {Make(w + "r1.jpg", "r1")};
        d.dlg.m_arrCompressedVideos = {Make(w + "c1.avi", "c1"), Make(w + "c2.avi", "c2")};
        d.dlg.m_bResizePhotos = c.resize;
        d.dlg.m_nPresetIndex = c.preset;
        d.dlg.m_bCompressVideos = c.compress;

        EXPECT_TRUE(SendAndAnswer(d.dlg).isEmpty());
        QStringList expected =
            c.resizedGo ? QStringList{w + "r1.jpg"} : QStringList{w + "p1.jpg", w + "p2.png"};
        expected +=
            c.compressedGo ? QStringList{w + "c1.avi", w + "c2.avi"} : QStringList{w + "v1.avi"};
        expected += {w + "o1.txt", w + "o2.pdf"};
        // On failure the three options print without separators: {1, -1, 0} reads 1-10.
        EXPECT_EQ(recorder.Attachments(), expected) << c.resize << c.preset << c.compress;
        // Only the call's own copies are ever deleted, and none was written.
        EXPECT_TRUE(mail_testing::EntriesBelow(recorder.TempDir()).isEmpty());
        for (const QString& path : expected)
            EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    }
}

TEST(SendAttachmentsTest, CopiesAreDeletedAfterTheHandOffWhileTheMailStillReadsThem) {
    MailRecorder recorder;
    const QString w = recorder.WorkDir() + '/';
    Dialog d({});
    d.AddPhoto(Make(w + "a.jpg", "source photo"));
    d.AddVideo(Make(w + "v.avi", "source video"));
    // A source that lies among the call's copies is a source all the same.
    const QString sourceInCallFolder = d.Copy("own.avi", "own video");
    // This path stands in the source list and, below, in the compressed list too: it must be sent
    // like a result but survive the clean-up like a source.
    d.AddVideo(sourceInCallFolder);
    d.dlg.m_bResizePhotos = 1;
    d.dlg.m_nPresetIndex = 0;
    d.dlg.m_bCompressVideos = 1;
    // The copies have the names of their sources but other bytes, so the contents tell which of
    // the two was sent.
    const QString photoCopy = d.Copy("a.jpg", "small photo");
    const QString videoCopy = d.Copy("v.avi", "small video");
    d.dlg.m_arrResizedPhotos = {photoCopy};
    d.dlg.m_arrCompressedVideos = {videoCopy, sourceInCallFolder};

    EXPECT_TRUE(SendAndAnswer(d.dlg).isEmpty());
    const QStringList seen = recorder.Attachments();
    // Stops the test here on a wrong count, because the lines below index the list up to 2.
    ASSERT_EQ(seen.size(), 3);
    // The section is the name of the folder directly above the file, whatever it is: for
    // /outbox/X/a.jpg it is X. So the check asks for exactly one folder between the outbox and an
    // unchanged file name.
    EXPECT_TRUE(seen[0].endsWith("/outbox/" + seen[0].section('/', -2, -2) + "/a.jpg"));
    EXPECT_FALSE(QFile::exists(photoCopy));
    EXPECT_FALSE(QFile::exists(videoCopy));
    // Read after the call's copies are known to be gone, so the mail's path must lead to a file of
    // its own.
    EXPECT_EQ(Contents(seen[0]), "small photo");
    EXPECT_EQ(Contents(seen[1]), "small video");
    EXPECT_EQ(Contents(seen[2]), "own video");
    EXPECT_EQ(Contents(sourceInCallFolder), "own video");
    EXPECT_EQ(Contents(w + "a.jpg"), "source photo");
    EXPECT_EQ(Contents(w + "v.avi"), "source video");
}

// Resizing is on with a valid preset, but the resized list stays empty: the original must not go
// in its place, and the mail is still opened.
TEST(SendAttachmentsTest, EveryPhotoFailedAndNothingElseGivesAMailWithoutAttachment) {
    MailRecorder recorder;
    Dialog d({});
    d.AddPhoto(Make(recorder.WorkDir() + "/broken.jpg", "not a picture"));
    d.dlg.m_bResizePhotos = 1;
    d.dlg.m_nPresetIndex = 0;

    EXPECT_TRUE(SendAndAnswer(d.dlg).isEmpty());
    // Needed beside the next check, as an empty attachment list alone would not show that a mail
    // was started.
    EXPECT_TRUE(recorder.Ran());
    EXPECT_TRUE(recorder.Attachments().isEmpty());
}

TEST(SendAttachmentsTest, FailuresShowTheirMessageAndDecideTheCleanUp) {
    enum Setup { NoXdgEmail, XdgNoMethod, XdgFailed, MailerFails, HandedOn };
    struct Case {
        const char* what;
        Setup setup;
        int message;       // 0: none
        bool keptInOutbox; // nothing was handed on: the copy waits in the outbox to expire
    };
    // Exit codes 3 and 4 differ in more than the message: after 3 the outbox copy stays, after 4
    // it is removed.
    const Case cases[] = {
        {"xdg-email not on PATH", NoXdgEmail, IDS_MAIL_LIBRARY_MISSING, true},
        {"xdg-email finds no method (3)", XdgNoMethod, IDS_MAIL_NO_SEND_ENTRY, true},
        {"xdg-email fails (4)", XdgFailed, IDS_MAIL_SEND_FAILED, false},
        {"the mail program fails", MailerFails, IDS_MAIL_SEND_FAILED, false},
        {"handed on", HandedOn, 0, false},
    };
    for (const Case& c : cases) {
        MailRecorder recorder;
        switch (c.setup) {
        case NoXdgEmail:
            recorder.HideXdgEmail();
            break;
        case XdgNoMethod:
            recorder.PutFakeXdgEmailFirst(3);
            break;
        case XdgFailed:
            recorder.PutFakeXdgEmailFirst(4);
            break;
        case MailerFails:
            recorder.SetExitCode(1);
            break;
        case HandedOn:
            break;
        }
        Dialog d({});
        d.AddPhoto(Make(recorder.WorkDir() + "/a.jpg", "source"));
        d.dlg.m_bResizePhotos = 1;
        d.dlg.m_nPresetIndex = 1;
        const QString copy = d.Copy("a.jpg", "copy");
        d.dlg.m_arrResizedPhotos = {copy};

        const QStringList shown = SendAndAnswer(d.dlg);
        const QStringList expected =
            c.message ? QStringList{platform::LoadResString(c.message)} : QStringList{};
        EXPECT_EQ(shown, expected) << c.what;
        // The call's own copy never outlives the call.
        EXPECT_FALSE(QFile::exists(copy)) << c.what;
        QStringList kept;
        // Entries are relative to the outbox and include folders: X/a.jpg is counted, its folder X
        // is not.
        for (const QString& entry : mail_testing::EntriesBelow(recorder.PrivateRoot() + "/outbox"))
            if (entry.endsWith("/a.jpg"))
                kept.append(entry);
        // The handed-on row enters neither branch, so its false in keptInOutbox is not checked.
        if (c.keptInOutbox) {
            ASSERT_EQ(kept.size(), 1) << c.what;
            QFile file(recorder.PrivateRoot() + "/outbox/" + kept[0]);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.what;
            EXPECT_EQ(file.readAll(), "copy") << c.what;
        } else if (c.setup != HandedOn) {
            EXPECT_TRUE(kept.isEmpty()) << c.what;
        }
        EXPECT_TRUE(QFile::exists(recorder.WorkDir() + "/a.jpg")) << c.what;
    }
}

TEST(SendAttachmentsTest, AFileThatCannotBeHandedOnIsNamedAndTheRestGoes) {
    mail_testing::DesktopMail desktop(mail_testing::DesktopMail::ClawsMail);
    // A temporary folder that is not there leaves no outbox for the name whose line break would
    // split Claws Mail's list.
    const mail_testing::ScopedEnv noTemp("TMPDIR", QFile::encodeName(desktop.Dir() + "/gone"));
    const QString w = desktop.WorkDir() + '/';
    // Built while TMPDIR names the missing folder, so the whole send runs without an outbox.
    Dialog d({Make(w + "new\nline.txt", "newline"), Make(w + "notes.txt", "notes")});

    const QStringList shown = SendAndAnswer(d.dlg);
    EXPECT_EQ(shown,
              QStringList{platform::FormatResString(IDS_MAIL_NOT_ATTACHED, w + "new\nline.txt")});
    // The other file is expected under its source path, so it needs no outbox and goes although
    // the first one failed.
    EXPECT_EQ(desktop.Attachments(), QStringList{w + "notes.txt"});
    EXPECT_EQ(desktop.SeenBytes(0), "notes");
}
