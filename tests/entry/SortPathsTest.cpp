/*
 * Checks how SortAttachmentPaths divides paths into photos, videos and others, and which message
 * boxes it shows for the paths it leaves out. The tests create real files, pipes, folders and
 * links in a temporary folder and mix them with paths that do not exist. A ModalWatcher stands by
 * during each call, reads every box and closes it. Where the box texts are enough,
 * SortRecordingBoxes sets this up; tests that look at the caption, icon, buttons or details
 * install their own watcher. Most expected texts come from the same string resources as the boxes,
 * so rewording a resource does not break those tests.
 */
#include "entry/SortPaths.h"
#include "platform/ui/ResourceContext.h"
#include "resources/ResourceIds.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Unprivileged.h"

#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using testing_support::CloseMessageBox;
using testing_support::MessageBoxText;
using testing_support::ModalWatcher;

namespace {

// Googletest builds a new fixture for each test, so each starts with an empty folder and names
// such as "kept.jpg" can be used again. The folder and its contents go when the fixture is
// destroyed.
class SortPathsTest : public ::testing::Test {
protected:
    // Writes the same single byte whatever the extension, so only the name can tell a photo from a
    // video.
    QString Make(const QString& relative) {
        const QString path = m_dir.filePath(relative);
        testing_support::WriteFile(path, "x");
        return path;
    }
    QTemporaryDir m_dir;
};

// Sorting shows no message when every path exists; any box that does appear is recorded.
SortedPaths SortRecordingBoxes(const QStringList& paths, QStringList* boxes) {
    // The watcher has to exist before the call below and outlive it: a modal box holds up its
    // caller until it is closed. The text is read first, while the box is still open.
    ModalWatcher watcher([boxes](QWidget* modal) {
        boxes->append(MessageBoxText(modal));
        CloseMessageBox(modal);
    });
    return SortAttachmentPaths(paths);
}

TEST_F(SortPathsTest, SortsByTheLastExtensionOfTheFinalComponentIgnoringCase) {
    struct Case {
        const char* name;
        char kind; // p photo, v video, o other
    };
    // Only the text after the last dot of the last component counts. So "photo.jpg.avi" is a
    // video, "movie.avi.bak" is neither kind, and "a.b/file" has no extension because its dot
    // belongs to the folder. ".jpg" is a photo although nothing stands before the dot, and
    // "x.jpgx" shows that a matching beginning is not enough.
    const Case cases[] = {
        {"IMG_01.JPG", 'p'},   {"a.Tiff", 'p'},         {"b.jpeg", 'p'},   {"c.bmp", 'p'},
        {"d.tif", 'p'},        {"e.PNG", 'p'},          {"clip.AVI", 'v'}, {"photo.jpg.avi", 'v'},
        {"notes.txt", 'o'},    {"archive.tar.gz", 'o'}, {"README", 'o'},   {"a.b/file", 'o'},
        {"trailing.", 'o'},    {"movie.avi.bak", 'o'},  {".jpg", 'p'},     {"x.jpgx", 'o'},
        {"IMG_2.HEIC", 'p'},   {"f.heif", 'p'},         {"g.AVIF", 'p'},   {"h.WebP", 'p'},
        {"v1.MP4", 'v'},       {"v2.m4v", 'v'},         {"v3.MOV", 'v'},   {"v4.3gp", 'v'},
        {"v5.mkv", 'v'},       {"v6.WebM", 'v'},        {"x.heics", 'o'},  {"song.mp3", 'o'},
        {"clip.mp4.txt", 'o'}, {"y.3g2", 'o'},
    };
    QStringList paths;
    SortedPaths expected;
    for (const Case& c : cases) {
        const QString path = Make(QString::fromUtf8(c.name));
        // The input and the expected lists grow in the same table order, so the comparisons below
        // check the order within each kind as well as the kind.
        paths.append(path);
        (c.kind == 'p'   ? expected.photos
         : c.kind == 'v' ? expected.videos
                         : expected.others)
            .append(path);
    }
    QStringList boxes;
    const SortedPaths sorted = SortRecordingBoxes(paths, &boxes);
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(sorted.photos, expected.photos);
    EXPECT_EQ(sorted.videos, expected.videos);
    EXPECT_EQ(sorted.others, expected.others);
}

TEST_F(SortPathsTest, KeepsDuplicatesAndTheCallersOrder) {
    const QString b = Make("b.jpg"), a = Make("a.jpg"), v = Make("v.avi"), t = Make("t.txt");
    QStringList boxes;
    // The photos come in as b, a, b and must come out so: sorting by name would give a, b, b, and
    // dropping duplicates would give b, a.
    const SortedPaths sorted = SortRecordingBoxes({b, t, a, v, b, t, v}, &boxes);
    EXPECT_EQ(sorted.photos, (QStringList{b, a, b}));
    EXPECT_EQ(sorted.videos, (QStringList{v, v}));
    EXPECT_EQ(sorted.others, (QStringList{t, t}));
}

TEST_F(SortPathsTest, ReportsEachMissingPathInOrderBeforeSortingTheRest) {
    const QString photo = Make("kept.jpg");
    // One missing path for each kind, so a path sorted by its name alone would turn up in one of
    // the three lists checked below.
    const QString missing1 = m_dir.filePath("gone1.jpg");
    const QString missing2 = m_dir.filePath("gone 2.avi");
    const QString missing3 = m_dir.filePath("gone3.txt");
    QStringList boxes;
    const SortedPaths sorted = SortRecordingBoxes({missing1, photo, missing2, missing3}, &boxes);
    // An assertion, not an expectation: the lines below index the list and would run past its end
    // if a box were lacking.
    ASSERT_EQ(boxes.size(), 3);
    EXPECT_TRUE(boxes[0].contains(missing1));
    EXPECT_TRUE(boxes[1].contains(missing2));
    EXPECT_TRUE(boxes[2].contains(missing3));
    EXPECT_EQ(sorted.photos, QStringList{photo});
    EXPECT_TRUE(sorted.videos.isEmpty());
    EXPECT_TRUE(sorted.others.isEmpty());
}

TEST_F(SortPathsTest, OddPathsAreSortedOrReportedAndNothingIsOpened) {
    // A named pipe must not be opened (it would block); it and a directory named like a photo
    // are no files a mail can carry, and are named in their own message.
    const QString pipe = m_dir.filePath("pipe.avi");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString folder = m_dir.filePath("folder.jpg");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString spaced = Make("with space 'and' \"quotes\".png");
    const QString newline = Make("line\nbreak.txt");
    // With its extension this name has 204 characters, which still fits the usual limit of 255
    // bytes for one component, so the file can be created.
    const QString longName = Make(QString(200, u'n') + ".jpg");
    const QString brokenLink = m_dir.filePath("broken.jpg");
    // The link itself exists but its target does not. It must be reported as missing, so the
    // existence check has to follow links.
    ASSERT_EQ(::symlink("/nonexistent/target.jpg", QFile::encodeName(brokenLink).constData()), 0);
    // At 5004 characters this is beyond what Linux accepts for a name or a whole path, so no such
    // file can be created and looking it up fails.
    const QString veryLong = m_dir.filePath(QString(5000, u'd') + ".jpg");
    // The three bytes are the UTF-8 form of U+FFFD, the character that Qt puts in place of bytes
    // it cannot decode. No file of this name is made here.
    const QString notUtf8 = m_dir.filePath(QString::fromUtf8("caf\xef\xbf\xbd.jpg"));

    QStringList boxes;
    const SortedPaths sorted = SortRecordingBoxes(
        {QString(), pipe, folder, spaced, newline, longName, brokenLink, veryLong, notUtf8},
        &boxes);
    EXPECT_EQ(sorted.photos, (QStringList{spaced, longName}));
    EXPECT_TRUE(sorted.videos.isEmpty());
    EXPECT_EQ(sorted.others, QStringList{newline});
    // The empty path, the broken link, the over-long and the undecodable name do not exist.
    ASSERT_EQ(boxes.size(), 6);
    // Box 0 belongs to the empty path, which has no name to look for, so it is only counted. The
    // others follow the input order, with no box for the three sorted files.
    EXPECT_EQ(boxes[1], platform::FormatResString(IDS_NOT_A_FILE, pipe));
    EXPECT_EQ(boxes[2], platform::FormatResString(IDS_NOT_A_FILE, folder));
    EXPECT_TRUE(boxes[3].contains(brokenLink));
    EXPECT_TRUE(boxes[4].contains(veryLong));
    EXPECT_TRUE(boxes[5].contains(notUtf8));
}

TEST_F(SortPathsTest, WhatNoMailCanCarryIsNamedInOrderAndTheRestIsSorted) {
    testing_support::AlsoRunUnprivileged(); // the locked file's other branch, under root
    const QString photo = Make("kept.jpg");
    const QString folder = m_dir.filePath("album");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString pipe = m_dir.filePath("pipe.txt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Links are judged by what they lead to: this one ends at a folder and gets a message despite
    // its video extension, while link.jpg below ends at a regular file and is sorted under its own
    // path.
    const QString linkToFolder = m_dir.filePath("link.avi");
    ASSERT_EQ(::symlink(QFile::encodeName(folder).constData(),
                        QFile::encodeName(linkToFolder).constData()),
              0);
    const QString linkToPhoto = m_dir.filePath("link.jpg");
    ASSERT_EQ(
        ::symlink(QFile::encodeName(photo).constData(), QFile::encodeName(linkToPhoto).constData()),
        0);
    const QString locked = Make("locked.doc");
    // Mode 0 takes the read permission from the owner too, so an ordinary user can see that the
    // file exists but cannot open it.
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);
    // The superuser reads it all the same.
    const bool lockedReadable = ::access(QFile::encodeName(locked).constData(), R_OK) == 0;
    const QString video = Make("clip.avi");

    QStringList boxes;
    const SortedPaths sorted = SortRecordingBoxes(
        {folder, photo, "/dev/null", pipe, linkToFolder, linkToPhoto, locked, video}, &boxes);
    EXPECT_EQ(sorted.photos, (QStringList{photo, linkToPhoto}));
    EXPECT_EQ(sorted.videos, QStringList{video});
    EXPECT_EQ(sorted.others, lockedReadable ? QStringList{locked} : QStringList{});
    // Four messages in input order, and a fifth for the locked file when it cannot be read. The
    // photo, the link to it and the video add none.
    QStringList expected{platform::FormatResString(IDS_NOT_A_FILE, folder),
                         platform::FormatResString(IDS_NOT_A_FILE, QString("/dev/null")),
                         platform::FormatResString(IDS_NOT_A_FILE, pipe),
                         platform::FormatResString(IDS_NOT_A_FILE, linkToFolder)};
    if (!lockedReadable)
        expected.append(platform::FormatResString(IDS_FILE_UNREADABLE, locked));
    EXPECT_EQ(boxes, expected);
    // Two empty strings would also compare equal above, so each message is checked to say
    // something.
    for (const QString& box : std::as_const(boxes))
        EXPECT_FALSE(box.isEmpty());
}

// Only a user without the superuser's rights meets a file they may not read: when the tests run as
// the superuser, this one runs again as an ordinary user in a child.
TEST_F(SortPathsTest, AFileTheUserMayNotReadIsLeftOutAndNamedAsUnreadable) {
    if (!testing_support::RunsUnprivileged())
        return;
    const QString locked = Make("locked.doc");
    const QString kept = Make("kept.doc");
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);
    // Makes sure the file really is unreadable here; otherwise the expectations below would test
    // nothing.
    ASSERT_NE(::access(QFile::encodeName(locked).constData(), R_OK), 0);

    QStringList boxes;
    const SortedPaths sorted = SortRecordingBoxes({locked, kept}, &boxes);
    EXPECT_EQ(sorted.others, QStringList{kept});
    EXPECT_EQ(boxes, QStringList{platform::FormatResString(IDS_FILE_UNREADABLE, locked)});
}

TEST_F(SortPathsTest, MessageBoxesCarryTheModuleCaptionAndAWarningIcon) {
    const QString missing = m_dir.filePath("gone.jpg");
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    {
        ModalWatcher watcher([&](QWidget* modal) {
            // If the modal widget is no QMessageBox, the variables keep their starting values and
            // the checks below fail, but it is still closed so that the call returns.
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                caption = box->windowTitle();
                text = box->text();
                icon = box->icon();
                buttons = box->standardButtons();
            }
            CloseMessageBox(modal);
        });
        SortAttachmentPaths({missing});
    }
    EXPECT_FALSE(caption.isEmpty());
    EXPECT_EQ(caption, platform::LoadResString(IDS_MESSAGE_CAPTION));
    EXPECT_EQ(text, platform::FormatResString(IDS_FILE_NOT_FOUND, missing));
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_EQ(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

// Thousands of missing paths would be thousands of boxes: the first few get one each, the rest
// are named together in one box with their count.
TEST_F(SortPathsTest, BeyondAHandfulOfMissingPathsTheRestShareOneBox) {
    QStringList missing;
    for (int i = 0; i < 8000; ++i)
        missing.append(m_dir.filePath(QString("gone-%1.jpg").arg(i)));
    // The one existing file goes last in the input, so it is sorted only if all 8000 missing paths
    // before it are got through.
    const QString present = m_dir.filePath("here.txt");
    QFile file(present);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    QStringList texts;
    QString details;
    SortedPaths sorted;
    {
        ModalWatcher watcher([&](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                texts.append(box->text());
                // Each box overwrites this, so after the call it holds the details of the last
                // box, the shared one.
                details = box->detailedText();
            }
            CloseMessageBox(modal);
        });
        sorted = SortAttachmentPaths(missing + QStringList{present});
    }
    ASSERT_EQ(texts.size(), 6);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(texts[i], platform::FormatResString(IDS_FILE_NOT_FOUND, missing[i]));
    // 8000 missing paths less the five with their own box leave 7995. The details list them one
    // per line, from gone-5.jpg to gone-7999.jpg.
    EXPECT_EQ(texts[5], platform::FormatResString(IDS_MORE_FILES_NOT_FOUND, 7995));
    EXPECT_EQ(details, missing.mid(5).join('\n'));
    EXPECT_EQ(sorted.others, QStringList{present});
}

// The box after the first five says how many more are missing, in the right number.
TEST_F(SortPathsTest, TheCountOfFurtherMissingPathsTakesItsPlural) {
    // Five paths get their own box, so 6 missing leave 1 and 7 leave 2, the numbers on either side
    // of the change from singular to plural. The texts are written out because one built from the
    // resource would share a wrong plural form.
    const struct {
        int missing;
        const char* text;
    } cases[] = {{6, "1 more file does not exist. It will not be attached."},
                 {7, "2 more files do not exist. They will not be attached."}};
    for (const auto& c : cases) {
        QStringList missing;
        for (int i = 0; i < c.missing; ++i)
            missing.append(m_dir.filePath(QString("gone-%1.jpg").arg(i)));
        QStringList texts;
        {
            ModalWatcher watcher([&](QWidget* modal) {
                texts.append(MessageBoxText(modal));
                CloseMessageBox(modal);
            });
            SortAttachmentPaths(missing);
        }
        ASSERT_EQ(texts.size(), 6) << c.missing;
        EXPECT_EQ(texts[5], c.text);
    }
}

} // namespace
