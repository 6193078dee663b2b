/*
 * Runs the mail attachment options dialog on small files made in a temporary folder and checks
 * what it offers, shows and decides. A test builds the files, constructs a ProbeDialog over their
 * paths and passes it to the fixture's Run, which blocks in DoModal while a watcher hands the live
 * window to the test's callback. Controls have to be read inside that callback, because the window
 * is there for it; the values are copied into locals and compared after Run returns, next to the
 * dialog's own members. Run cancels a dialog that the callback leaves open, so okRuns tells a
 * dialog that accepted by itself from one that was shown and cancelled.
 */
#include "common/FormatFileSize.h"
#include "options/AttachOptionsDlg.h"
#include "options/MessageSizePrediction.h"
#include "platform/ui/ResourceContext.h"
#include "tests/pixkit/TestPictures.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <unistd.h>

using testing_support::ClickControl;
using testing_support::ModalWatcher;

namespace {

// The dialog with its OK action observed: the base OK ends the dialog, nothing is sent.
class ProbeDialog : public CAttachOptionsDlg {
public:
    using CAttachOptionsDlg::CAttachOptionsDlg;
    // Counts OnOK calls, which also happen when the dialog accepts without showing a window.
    int okRuns = 0;

protected:
    // The qualified call goes straight to ResourceDialog, so whatever CAttachOptionsDlg itself
    // does on OK is bypassed.
    void OnOK() override {
        ++okRuns;
        platform::ResourceDialog::OnOK();
    }
};

// GoogleTest builds a new fixture for each test, so file names may repeat between tests but must
// differ within one, where a second write would replace the first file.
class OptionsDialogTest : public ::testing::Test {
protected:
    // Passing nullptr as the format makes QImage choose it from the suffix of the name. A failed
    // save is reported but does not stop the test; the path is returned either way.
    QString Photo(const QString& name, int width, int height) {
        const QString path = m_dir.filePath(name);
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(30, 120, 200));
        EXPECT_TRUE(image.save(path, nullptr, 80)) << path.toStdString();
        return path;
    }
    // The default content is four bytes of plain text, even under a video name: tests that use it
    // depend on the name and on the file being there, not on a playable video.
    QString File(const QString& name, const QByteArray& bytes = "data") {
        const QString path = m_dir.filePath(name);
        testing_support::WriteFile(path, bytes);
        return path;
    }
    // Runs the dialog; inspect sees its window if it is shown, then the dialog is cancelled.
    int Run(ProbeDialog& dialog, const std::function<void(QWidget*)>& inspect = {}) {
        // Reset on every run, so a test that runs two dialogs does not read the first one's result
        // for the second.
        m_shown = false;
        // The watcher has to exist before DoModal blocks. If no window comes up, the callback does
        // not run, m_shown stays false and inspect is skipped.
        ModalWatcher watcher([&](QWidget* window) {
            m_shown = true;
            if (inspect)
                inspect(window);
            // DoModal returns only once the dialog has ended, so an open one is cancelled here;
            // the check avoids clicking in a dialog that inspect has already ended.
            if (!dialog.HasEnded())
                ClickControl(window, platform::IDCANCEL);
        });
        return dialog.DoModal();
    }
    // Gives an empty list both for a combo without entries and for a missing control; the null
    // test sits in the loop condition.
    static QStringList ComboTexts(QWidget* window) {
        QStringList texts;
        auto* combo = qobject_cast<QComboBox*>(platform::FindControl(window, IDC_PRESETS));
        for (int i = 0; combo && i < combo->count(); ++i)
            texts.append(combo->itemText(i));
        return texts;
    }
    // A missing control counts as disabled, so a false result alone does not prove that the
    // control exists.
    static bool Enabled(QWidget* window, int id) {
        QWidget* control = platform::FindControl(window, id);
        return control && control->isEnabled();
    }
    // Returns an empty string when the id is missing or is not a label.
    static QString Text(QWidget* window, int id) {
        auto* label = qobject_cast<QLabel*>(platform::FindControl(window, id));
        return label ? label->text() : QString();
    }
    // Expected sizes are built with FormatFileSize, so the tests compare numbers without spelling
    // out the wording of the units.
    static QString SizeText(int64_t bytes) {
        QString text;
        FormatFileSize(bytes, text);
        return text;
    }

    // Removes the folder and the test's files when the fixture is destroyed.
    QTemporaryDir m_dir;
    // Stands for "no other attachments". The dialog is given its address, and as a member it
    // outlives the dialogs local to a test.
    QStringList m_noOthers;
    bool m_shown = false;
};

TEST_F(OptionsDialogTest, OffersTheLeadingPresetsThatTheLargestWidthAndHeightAllow) {
    struct Case {
        QList<QSize> photos;
        QStringList presets;
    };
    // A preset equal to the photo still counts (640 x 480). 1200 x 1600 stops at 1024 x 768,
    // because 1600 x 1200 is wider than 1200 and presets are not turned to portrait. In the last
    // case the largest width and height come from different photos, 2000 each, so 1600 x 1200 is
    // offered though neither photo is that large in both directions.
    const QList<Case> cases = {
        {{QSize(640, 480)}, {"320 X 240", "640 X 480"}},
        {{QSize(1200, 1600)}, {"320 X 240", "640 X 480", "800 X 600", "1024 X 768"}},
        {{QSize(2000, 300), QSize(300, 2000)},
         {"320 X 240", "640 X 480", "800 X 600", "1024 X 768", "1600 X 1200"}},
    };
    // Runs on across the cases, so no photo overwrites an earlier one.
    int n = 0;
    for (const Case& c : cases) {
        QStringList photos;
        for (const QSize& size : c.photos)
            photos.append(Photo(QStringLiteral("p%1.jpg").arg(n++), size.width(), size.height()));
        ProbeDialog dialog(photos, {}, &m_noOthers, nullptr);
        QStringList offered;
        // Neither a valid index nor the -1 used for no presets, so a callback that did not run
        // fails the check for 0.
        int selected = -2;
        Run(dialog, [&](QWidget* window) {
            offered = ComboTexts(window);
            selected = dialog.m_nPresetIndex;
        });
        EXPECT_TRUE(m_shown);
        EXPECT_EQ(offered, c.presets);
        EXPECT_EQ(selected, 0);
        EXPECT_EQ(dialog.m_nPresetCount, c.presets.size());
    }
}

// 300 x 200 is below the smallest preset, 320 x 240, and a text file has no options at all. In
// both cases DoModal returns IDOK with OnOK run once and no window.
TEST_F(OptionsDialogTest, NothingToChooseSendsAtOnceWithoutShowing) {
    const QString small = Photo("small.jpg", 300, 200);
    const QString note = File("note.txt");
    const QStringList others{note};
    struct Case {
        QStringList photos;
        const QStringList* others;
    };
    for (const Case& c : {Case{{small}, &m_noOthers}, Case{{}, &others}}) {
        ProbeDialog dialog(c.photos, {}, c.others, nullptr);
        EXPECT_EQ(Run(dialog), platform::IDOK);
        EXPECT_FALSE(m_shown);
        EXPECT_EQ(dialog.okRuns, 1);
        EXPECT_EQ(dialog.m_nPresetCount, 0);
    }
}

// None of the named files exists, so the dialog has nothing to send. Unlike the case with files
// but no choices, this ends as Cancel and OnOK does not run.
TEST_F(OptionsDialogTest, NoRecordsEndsWithCancelWithoutShowing) {
    const QStringList others{m_dir.filePath("vanished.txt")};
    ProbeDialog dialog({m_dir.filePath("gone.jpg")}, {m_dir.filePath("gone.avi")}, &others,
                       nullptr);
    EXPECT_EQ(Run(dialog), platform::IDCANCEL);
    EXPECT_FALSE(m_shown);
    EXPECT_EQ(dialog.okRuns, 0);
}

// A photo that holds no picture the library reads is still the user's choice: it has a record
// without a resolution, fills no preset, and with nothing to choose the mail goes at once.
TEST_F(OptionsDialogTest, APhotoWithoutAPictureIsListedAndGoesAsItIs) {
    const QString note = File("holiday.jpg", "no picture here");
    ProbeDialog dialog({note}, {}, &m_noOthers, nullptr);
    EXPECT_EQ(Run(dialog), platform::IDOK);
    EXPECT_FALSE(m_shown);
    EXPECT_EQ(dialog.okRuns, 1);
    EXPECT_EQ(dialog.m_nPresetCount, 0);
    // Fatal on failure, because the next lines index the first record.
    ASSERT_EQ(dialog.m_arrPhotos.size(), 1u);
    EXPECT_EQ(dialog.m_arrPhotos[0].strPath, note);
    EXPECT_EQ(dialog.m_arrPhotos[0].nWidth, 0);
    EXPECT_EQ(dialog.m_arrPhotos[0].nHeight, 0);
    // The total is the file's size on disk, here the 15 bytes of text, and does not need a
    // resolution.
    EXPECT_EQ(dialog.m_nTotalSize, QFileInfo(note).size());
}

TEST_F(OptionsDialogTest, VideosOnlyShowWithTheVideoOptionOffButAvailable) {
    ProbeDialog dialog({}, {File("clip.avi")}, &m_noOthers, nullptr);
    // Each flag starts opposite to the expected value, so the checks fail if the callback is not
    // run.
    bool resizeEnabled = true, compressEnabled = false, compressChecked = true;
    QString compressLabel;
    Run(dialog, [&](QWidget* window) {
        resizeEnabled = Enabled(window, IDC_RESIZE_PHOTOS);
        compressEnabled = Enabled(window, IDC_COMPRESS_VIDEOS);
        auto* box =
            qobject_cast<QAbstractButton*>(platform::FindControl(window, IDC_COMPRESS_VIDEOS));
        compressChecked = box->isChecked();
        compressLabel = box->text();
    });
    EXPECT_TRUE(m_shown);
    EXPECT_FALSE(resizeEnabled);
    EXPECT_TRUE(compressEnabled);
    EXPECT_FALSE(compressChecked);
    EXPECT_TRUE(compressLabel.endsWith(" (avi)"));
    EXPECT_EQ(dialog.okRuns, 0);
}

// The video option names what it compresses once other kinds than AVI are among the videos.
TEST_F(OptionsDialogTest, TheVideoOptionNamesTheKindsOfVideoItCompresses) {
    // The suffix is in lower case and names each kind once: avi, mov, mp4 and MOV give "avi, mov,
    // mp4". The last case shows that the kinds are not sorted alphabetically.
    const struct {
        QStringList names;
        const char* suffix;
    } cases[] = {
        {{"a.avi", "b.AVI"}, " (avi)"},
        {{"c.MP4"}, " (mp4)"},
        {{"d.avi", "e.mov", "f.mp4", "g.MOV"}, " (avi, mov, mp4)"},
        {{"h.mkv", "i.webm", "j.3gp", "k.m4v"}, " (mkv, webm, 3gp, m4v)"},
    };
    for (const auto& c : cases) {
        QStringList videos;
        for (const QString& name : c.names)
            videos.append(File(name));
        ProbeDialog dialog({}, videos, &m_noOthers, nullptr);
        QString label;
        Run(dialog, [&](QWidget* window) {
            label =
                qobject_cast<QAbstractButton*>(platform::FindControl(window, IDC_COMPRESS_VIDEOS))
                    ->text();
        });
        EXPECT_TRUE(label.endsWith(QLatin1String(c.suffix))) << qPrintable(label);
        // One opening bracket means the list of kinds stands once in the label, not added to an
        // earlier one.
        EXPECT_EQ(label.count(u'('), 1) << qPrintable(label);
    }
}

TEST_F(OptionsDialogTest, RowsNameEachRecordWithItsSizeInOrderPhotosVideosOthers) {
    // A real picture padded to exactly 2048 bytes (readers ignore what follows the image).
    const QString a = Photo("a.jpg", 64, 48);
    {
        // The enclosing block closes the file, which flushes the padding before the dialog reads
        // the size.
        QFile file(a);
        ASSERT_TRUE(file.open(QIODevice::Append));
        // Keeps the padding length positive; a picture already at 2048 bytes or more could not be
        // brought to that size by appending.
        ASSERT_LT(file.size(), 2048);
        file.write(QByteArray(2048 - file.size(), '\0'));
    }
    const QString video = File("v.avi", QByteArray(1536, 'v'));
    const QString other = File("z.txt", QByteArray(999, 'z'));
    const QStringList others{other};
    ProbeDialog dialog({a}, {video}, &others, nullptr);
    QStringList rows;
    QString total;
    Run(dialog, [&](QWidget* window) {
        auto* list = qobject_cast<QTreeWidget*>(platform::FindControl(window, IDC_FILE_LIST));
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            rows.append(list->topLevelItem(i)->text(0));
        total = Text(window, IDC_TOTAL_SIZE);
    });
    const QString kb = platform::LoadResString(IDS_UNIT_KILOBYTES);
    // 2048 / 1024 gives 2 and 1536 / 1024 gives 1.5, both without needless decimals, while 999
    // stays in bytes.
    EXPECT_EQ(rows, (QStringList{"a.jpg(2" + kb + ")", "v.avi(1.5" + kb + ")",
                                 "z.txt(999" + platform::LoadResString(IDS_UNIT_BYTES) + ")"}));
    // The total covers all three kinds of attachment: 2048 + 1536 + 999 = 4583 bytes.
    EXPECT_EQ(total, platform::LoadResString(IDS_TOTAL_SIZE) + SizeText(2048 + 1536 + 999));
}

TEST_F(OptionsDialogTest, ResizeOptionEnablesPresetsAndANewPresetUpdatesTheEstimate) {
    ProbeDialog dialog({Photo("big.jpg", 1600, 1200)}, {}, &m_noOthers, nullptr);
    bool presetsBefore = true, estimateBefore = true, presetsAfter = false, estimateAfter = false;
    QString firstEstimate, secondEstimate;
    Run(dialog, [&](QWidget* window) {
        // With no trial to go by the estimate is the pixel rule's: the trials are stopped, so
        // that none of theirs can come in first.
        dialog.m_pSizePrediction.reset();
        // Rewrites the label at once for the preset selected at the start, index 0. The text is
        // filled in even while the control is disabled.
        dialog.UpdatePhotoEstimate();
        presetsBefore = Enabled(window, IDC_PRESETS);
        estimateBefore = Enabled(window, IDC_ESTIMATED_SIZE);
        firstEstimate = Text(window, IDC_ESTIMATED_SIZE);
        ClickControl(window, IDC_RESIZE_PHOTOS);
        presetsAfter = Enabled(window, IDC_PRESETS);
        estimateAfter = Enabled(window, IDC_ESTIMATED_SIZE);
        auto* combo = qobject_cast<QComboBox*>(platform::FindControl(window, IDC_PRESETS));
        combo->setCurrentIndex(1);
        // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the
        // signal is sent by hand to reach the dialog's handler.
        emit combo->activated(1);
        secondEstimate = Text(window, IDC_ESTIMATED_SIZE);
    });
    EXPECT_FALSE(presetsBefore);
    EXPECT_FALSE(estimateBefore);
    EXPECT_TRUE(presetsAfter);
    EXPECT_TRUE(estimateAfter);
    const QString start = platform::LoadResString(IDS_ESTIMATED_SIZE);
    // 320 x 240 x 0.8 bytes, then 640 x 480 x 0.8 bytes.
    EXPECT_EQ(firstEstimate, start + SizeText(61440));
    EXPECT_EQ(secondEstimate, start + SizeText(245760));
    EXPECT_EQ(dialog.m_nPresetIndex, 1);
    EXPECT_EQ(dialog.m_bResizePhotos, 1);
}

// A tiny icon theme of the test's own, current while it lives: one plain colour per icon name.
class ScopedIconTheme {
public:
    // The initialiser list saves the old theme name and paths before the body changes them.
    explicit ScopedIconTheme(const QList<std::pair<QString, QColor>>& icons)
        : m_oldName(QIcon::themeName()), m_oldPaths(QIcon::themeSearchPaths()) {
        // Qt looks for a theme in a folder of the same name under a search path, so this name must
        // match the one given to setThemeName.
        const QString theme = m_dir.filePath("ostrel-test");
        testing_support::WriteFile(theme + "/index.theme", "[Icon Theme]\nName=ostrel-test\n"
                                                           "Directories=16x16\n\n[16x16]\n"
                                                           "Size=16\nType=Fixed\n");
        // QImage::save does not create folders, so the icon folder must exist first.
        QDir().mkpath(theme + "/16x16");
        for (const auto& [name, colour] : icons) {
            QImage image(16, 16, QImage::Format_ARGB32);
            image.fill(colour);
            EXPECT_TRUE(image.save(theme + "/16x16/" + name + ".png")) << name.toStdString();
        }
        // Replaces the search paths instead of adding to them, so icons of the desktop's installed
        // themes do not mix in from there.
        QIcon::setThemeSearchPaths({m_dir.path()});
        QIcon::setThemeName("ostrel-test");
    }
    // The body runs before the members are destroyed, so the old theme is back before m_dir
    // deletes the icon files.
    ~ScopedIconTheme() {
        QIcon::setThemeName(m_oldName);
        QIcon::setThemeSearchPaths(m_oldPaths);
    }

private:
    QTemporaryDir m_dir;
    QString m_oldName;
    QStringList m_oldPaths;
};

TEST_F(OptionsDialogTest, ASecondDialogShowsIconsLikeTheFirst) {
    // Declared before the dialogs, so the theme is current for both and is put back at the end of
    // the test.
    const ScopedIconTheme theme({{"image-x-generic", Qt::red},
                                 {"video-x-generic", Qt::green},
                                 {"text-x-generic", Qt::blue}});
    const QString photo = Photo("a.jpg", 640, 480);
    const QStringList others{File("letter.txt"), File("sheet.pdf")};
    struct Shown {
        QList<qint64> keys;
        QList<QColor> colours;
        QSize iconSize;
    } shown[2];
    // Each pass builds and destroys a whole dialog, so the second one meets whatever the first
    // left behind.
    for (Shown& seen : shown) {
        ProbeDialog dialog({photo}, {File("clip.avi")}, &others, nullptr);
        Run(dialog, [&](QWidget* window) {
            auto* list = qobject_cast<QTreeWidget*>(platform::FindControl(window, IDC_FILE_LIST));
            seen.iconSize = list->iconSize();
            for (int i = 0; i < list->topLevelItemCount(); ++i) {
                const QIcon icon = list->topLevelItem(i)->icon(0);
                // A cache key identifies an icon's content; 0 marks a row without an icon.
                seen.keys.append(icon.isNull() ? 0 : icon.cacheKey());
                // The theme's icons are one flat colour, so the centre pixel is enough to tell
                // them apart.
                seen.colours.append(icon.pixmap(16, 16).toImage().pixelColor(8, 8));
            }
        });
    }
    // One photo, one video and two other files; the checks below index up to the fourth row.
    ASSERT_EQ(shown[0].keys.size(), 4);
    // A picture, a video and a text each get their own icon; the PDF, which the theme has no
    // icon for, gets one too.
    EXPECT_EQ(shown[0].colours.mid(0, 3), (QList<QColor>{Qt::red, Qt::green, Qt::blue}));
    EXPECT_NE(shown[0].keys[3], 0);
    const int small = QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize);
    EXPECT_EQ(shown[0].iconSize, QSize(small, small));
    // Equal keys mean the second dialog shows the very same icons, not fresh ones that merely look
    // alike.
    EXPECT_EQ(shown[1].keys, shown[0].keys);
    EXPECT_EQ(shown[1].colours, shown[0].colours);
    EXPECT_EQ(shown[1].iconSize, shown[0].iconSize);
}

TEST_F(OptionsDialogTest, CancelPreparesAndSendsNothing) {
    const QStringList others{File("n.txt")};
    ProbeDialog dialog({Photo("c.jpg", 1600, 1200)}, {File("d.avi")}, &others, nullptr);
    EXPECT_EQ(Run(dialog,
                  [](QWidget* window) {
                      // Both options are switched on first, so there would be resizing and
                      // compressing to do if Cancel let any of it start.
                      ClickControl(window, IDC_RESIZE_PHOTOS);
                      ClickControl(window, IDC_COMPRESS_VIDEOS);
                  }),
              platform::IDCANCEL);
    EXPECT_EQ(dialog.okRuns, 0);
    EXPECT_TRUE(dialog.m_arrResizedPhotos.isEmpty());
    EXPECT_TRUE(dialog.m_arrCompressedVideos.isEmpty());
    EXPECT_TRUE(dialog.m_tempFolder.Folder().isEmpty());
}

TEST_F(OptionsDialogTest, ManyLongAndHugeAttachmentsAreListed) {
    QStringList others;
    for (int i = 0; i < 400; ++i)
        others.append(File(QStringLiteral("file-%1.txt").arg(i)));
    // 244 characters with the suffix, near the 255-byte limit for a name on common Linux file
    // systems.
    others.append(File(QString(240, u'l') + ".txt"));
    others.append(File(QString::fromUtf8("caf\xc3\xa9 \xef\xbf\xbd r\xc3\xa9sum\xc3\xa9.txt")));
    const QString huge = m_dir.filePath("huge.iso");
    File("huge.iso");
    // Extends the small file to 5 GiB as a hole, without writing the data. The LL is needed
    // because 5 << 30 does not fit in an int.
    ASSERT_EQ(::truncate(QFile::encodeName(huge).constData(), 5LL << 30), 0);
    others.append(huge);
    ProbeDialog dialog({}, {File("clip.avi")}, &others, nullptr);
    int rows = 0;
    QString hugeRow;
    Run(dialog, [&](QWidget* window) {
        auto* list = qobject_cast<QTreeWidget*>(platform::FindControl(window, IDC_FILE_LIST));
        rows = list->topLevelItemCount();
        hugeRow = list->topLevelItem(rows - 1)->text(0);
    });
    // The clip, then 400 numbered files, the long name, the accented name and the huge file, which
    // is the last row.
    EXPECT_EQ(rows, 1 + 403);
    // The record keeps 32 bits of the size; the row still tells the whole size.
    EXPECT_EQ(hugeRow, "huge.iso(5" + platform::LoadResString(IDS_UNIT_GIGABYTES) + ")");
}

// The video alone makes the window appear: 300 x 200 fits no preset, so the resize controls stay
// disabled and the preset index is -1.
TEST_F(OptionsDialogTest, APhotoTooSmallForAnyPresetBesideAVideoShowsWithoutPresets) {
    ProbeDialog dialog({Photo("small.jpg", 300, 200)}, {File("clip.avi")}, &m_noOthers, nullptr);
    bool resizeEnabled = true, presetsEnabled = true, compressEnabled = false;
    // A filled start value, so an empty result proves that the combo was read.
    QStringList offered{"not read"};
    QString estimate;
    Run(dialog, [&](QWidget* window) {
        resizeEnabled = Enabled(window, IDC_RESIZE_PHOTOS);
        presetsEnabled = Enabled(window, IDC_PRESETS);
        compressEnabled = Enabled(window, IDC_COMPRESS_VIDEOS);
        offered = ComboTexts(window);
        estimate = Text(window, IDC_ESTIMATED_SIZE);
    });
    EXPECT_TRUE(m_shown);
    EXPECT_FALSE(resizeEnabled);
    EXPECT_FALSE(presetsEnabled);
    EXPECT_TRUE(compressEnabled);
    EXPECT_TRUE(offered.isEmpty());
    // Text returns an empty string for a missing label, so this is checked before comparing with
    // the bare caption, which has no size after it.
    EXPECT_FALSE(estimate.isEmpty());
    EXPECT_EQ(estimate, platform::LoadResString(IDS_ESTIMATED_SIZE));
    EXPECT_EQ(dialog.m_nPresetIndex, -1);
    EXPECT_EQ(dialog.okRuns, 0);
}

} // namespace

// "Remove location" counts for every photo that goes, shrunk or not: wherever a photo carries a
// location the box is the user's, ticked at first, whatever Resize says; with no location in
// any photo there is nothing for it to do.
TEST_F(OptionsDialogTest, RemoveLocationIsTheUsersChoiceWhereverAPhotoCarriesALocation) {
    const QString located = m_dir.filePath("trip.jpg");
    pixkit_testing::WritePictureWithLocation(located, 1600, 1200, "2024:06:01 09:30:00");
    ProbeDialog dialog({located}, {}, &m_noOthers, nullptr);
    bool checkedAtStart = false, enabledAtStart = false, enabledResizing = false,
         enabledAfter = false;
    Run(dialog, [&](QWidget* window) {
        auto* box =
            qobject_cast<QAbstractButton*>(platform::FindControl(window, IDC_REMOVE_LOCATION));
        // A failed ASSERT leaves just this callback. Run still cancels the dialog, and the flags
        // that stayed false make the later checks fail.
        ASSERT_NE(box, nullptr);
        checkedAtStart = box->isChecked();
        enabledAtStart = box->isEnabled();
        ClickControl(window, IDC_RESIZE_PHOTOS);
        enabledResizing = box->isEnabled();
        ClickControl(window, IDC_REMOVE_LOCATION);
        ClickControl(window, IDC_RESIZE_PHOTOS); // off again: the choices are read
        enabledAfter = box->isEnabled();
    });
    EXPECT_TRUE(checkedAtStart);
    EXPECT_TRUE(enabledAtStart);
    EXPECT_TRUE(enabledResizing);
    EXPECT_TRUE(enabledAfter);
    // The run ends in Cancel, so the cleared choice was stored while the window was up, not by
    // accepting.
    EXPECT_EQ(dialog.m_bRemoveLocation, 0);

    // Photo writes a plain QImage with no location. At 1600 x 1200 there are presets to choose, so
    // the window still shows and the disabled box can be read.
    ProbeDialog plain({Photo("plain.jpg", 1600, 1200)}, {}, &m_noOthers, nullptr);
    bool plainEnabled = true;
    Run(plain, [&](QWidget* window) { plainEnabled = Enabled(window, IDC_REMOVE_LOCATION); });
    EXPECT_TRUE(m_shown);
    EXPECT_FALSE(plainEnabled);
}

// A photo below the smallest preset with a location in it gives the user something to choose:
// the dialog shows, Remove location ticked. Without a location it still goes at once.
TEST_F(OptionsDialogTest, ASmallPhotoWithALocationShowsTheDialog) {
    // 300 x 225 is below 320 x 240 in both directions, so resizing gives no reason to show the
    // window.
    const QString located = m_dir.filePath("small.jpg");
    pixkit_testing::WritePictureWithLocation(located, 300, 225, "2024:06:01 09:30:00");
    ProbeDialog dialog({located}, {}, &m_noOthers, nullptr);
    bool enabled = false, checked = false;
    Run(dialog, [&](QWidget* window) {
        enabled = Enabled(window, IDC_REMOVE_LOCATION);
        auto* box =
            qobject_cast<QAbstractButton*>(platform::FindControl(window, IDC_REMOVE_LOCATION));
        checked = box && box->isChecked();
    });
    EXPECT_TRUE(m_shown);
    EXPECT_EQ(dialog.okRuns, 0);
    EXPECT_EQ(dialog.m_nPresetCount, 0);
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(checked);

    // Same size without a location: OnOK runs once and no window appears, so the location made the
    // difference above.
    ProbeDialog plain({Photo("small-plain.jpg", 300, 225)}, {}, &m_noOthers, nullptr);
    Run(plain);
    EXPECT_FALSE(m_shown);
    EXPECT_EQ(plain.okRuns, 1);
}

// Send and Cancel stand in a button box with their roles, so their order is the desktop's
// (Cancel first under GNOME, Send first under KDE and Windows), whatever the style says.
TEST_F(OptionsDialogTest, SendAndCancelTakeTheDesktopsOrderByTheirRoles) {
    QStringList others{File("notes.txt")};
    ProbeDialog dialog({Photo("a.jpg", 800, 600)}, {}, &others, nullptr);
    Run(dialog, [](QWidget* window) {
        auto* send = qobject_cast<QAbstractButton*>(platform::FindControl(window, platform::IDOK));
        auto* cancel =
            qobject_cast<QAbstractButton*>(platform::FindControl(window, platform::IDCANCEL));
        ASSERT_TRUE(send && cancel);
        auto* box = qobject_cast<QDialogButtonBox*>(send->parentWidget());
        ASSERT_NE(box, nullptr);
        // buttonRole gives InvalidRole for a button that is not in the box, so the two checks also
        // prove that both buttons share it and their x positions can be compared.
        EXPECT_EQ(box->buttonRole(send), QDialogButtonBox::AcceptRole);
        EXPECT_EQ(box->buttonRole(cancel), QDialogButtonBox::RejectRole);
        // The style answers with a QDialogButtonBox layout number. The GNOME and Mac layouts put
        // the reject button to the left of the accept button.
        const int layout = window->style()->styleHint(QStyle::SH_DialogButtonLayout, nullptr, box);
        const bool cancelFirst =
            layout == QDialogButtonBox::GnomeLayout || layout == QDialogButtonBox::MacLayout;
        EXPECT_EQ(cancel->x() < send->x(), cancelFirst) << layout;
        // Enter still sends: Send stays the default button.
        auto* push = qobject_cast<QPushButton*>(send);
        // Being the default button is a property of QPushButton, not of QAbstractButton, hence the
        // second cast.
        ASSERT_NE(push, nullptr);
        EXPECT_TRUE(push->isDefault());
    });
}
