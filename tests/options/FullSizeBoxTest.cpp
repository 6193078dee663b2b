// The box that names the files going at their original size: a long list never makes it taller
// than the screen, and a box whose owner was never shown is centred on the screen.
#include "common/FullSizeFiles.h"
#include "platform/ui/ResourceContext.h"
#include "resources/ResourceIds.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QScreen>
#include <gtest/gtest.h>

namespace {

struct ShownBox {
    QString text, details;
    QRect closed, open; // the box's frame, with its details hidden and shown
};

// Shows the box for the files and measures it as the user gets it and with its details open.
ShownBox ShowAndMeasure(QWidget* owner, const FullSizeFiles& files) {
    ShownBox shown;
    testing_support::ModalWatcher watcher([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box)
            return;
        shown.text = box->text();
        shown.details = box->detailedText();
        shown.closed = box->frameGeometry();
        shown.open = shown.closed;
        for (QAbstractButton* button : box->buttons()) {
            if (box->buttonRole(button) == QMessageBox::ActionRole) {
                button->click();
                QApplication::processEvents();
                shown.open = box->frameGeometry();
            }
        }
        testing_support::CloseMessageBox(modal);
    });
    ShowFullSizeFiles(owner, files);
    return shown;
}

FullSizeFiles DamagedPhotos(int count) {
    FullSizeFiles files;
    for (int i = 0; i < count; ++i)
        files.push_back({QStringLiteral("/home/someone/Pictures/Holidays 2026/From the old camera/"
                                        "a rather long name for photo number %1.jpg")
                             .arg(i),
                         i % 2 ? IDS_FULL_SIZE_DAMAGED : IDS_FULL_SIZE_NO_SPACE});
    return files;
}

TEST(FullSizeBoxTest, ALongListFitsTheScreenWithTheRestInTheDetails) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize small(800, 600);
    for (int count : {6, 60, 600}) {
        SCOPED_TRACE(count);
        const FullSizeFiles files = DamagedPhotos(count);
        const ShownBox shown = ShowAndMeasure(nullptr, files);
        QStringList all;
        for (const FullSizeFile& file : files)
            all.append(platform::FormatResString(file.nReasonId, file.strPath));
        // The first files are named in the text, the count of the rest after them; the details
        // hold every one.
        QStringList text{platform::LoadResString(IDS_FULL_SIZE_INTRO)};
        text += all.first(5);
        text.append(
            platform::FormatResCount(IDS_ONE_MORE_IN_DETAILS, IDS_MORE_IN_DETAILS, count - 5));
        EXPECT_EQ(shown.text, text.join('\n'));
        EXPECT_EQ(shown.details, all.join('\n'));
        // Within the screen, and within a small one.
        for (const QRect& frame : {shown.closed, shown.open}) {
            EXPECT_TRUE(screen.contains(frame)) << frame.width() << "x" << frame.height();
            EXPECT_LE(frame.width(), small.width());
            EXPECT_LE(frame.height(), small.height());
        }
        EXPECT_GT(shown.open.height(), shown.closed.height()) << "the details did not open";
    }
    EXPECT_EQ(ShowAndMeasure(nullptr, DamagedPhotos(6)).text.split('\n').last(),
              "…and 1 more file, named in the details.");
    EXPECT_EQ(ShowAndMeasure(nullptr, DamagedPhotos(60)).text.split('\n').last(),
              "…and 55 more files, named in the details.");
}

TEST(FullSizeBoxTest, AShortListIsNamedInTheTextAlone) {
    const FullSizeFiles files = DamagedPhotos(5);
    const ShownBox shown = ShowAndMeasure(nullptr, files);
    QStringList text{platform::LoadResString(IDS_FULL_SIZE_INTRO)};
    for (const FullSizeFile& file : files)
        text.append(platform::FormatResString(file.nReasonId, file.strPath));
    EXPECT_EQ(shown.text, text.join('\n'));
    EXPECT_TRUE(shown.details.isEmpty());
}

// The options dialog sends without showing itself when there is nothing to choose: a box it
// owns is centred on the screen, not put at the corner where the hidden window sits.
TEST(FullSizeBoxTest, ABoxOfAWindowNeverShownIsCentredOnTheScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QDialog hidden;
    hidden.setGeometry(0, 0, 520, 460);
    const ShownBox shown = ShowAndMeasure(&hidden, DamagedPhotos(2));
    EXPECT_LE((shown.closed.center() - screen.center()).manhattanLength(), 4)
        << shown.closed.x() << "," << shown.closed.y();
}

} // namespace
