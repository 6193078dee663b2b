// Where the desktop names no icon theme (a bare window manager, where Qt's theme is hicolor), a
// photo, a video and a text file in the attachment list still look different.
#include "platform/ui/FileIcons.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QStandardPaths>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// What Qt's generic theme gives under a bare window manager: the desktop's icon folders, and
// hicolor as the theme and its fallback. (The offscreen platform of the tests has neither.)
void LikeABareWindowManager() {
    QIcon::setThemeSearchPaths(QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                                         QStringLiteral("icons"),
                                                         QStandardPaths::LocateDirectory));
    QIcon::setThemeName(QStringLiteral("hicolor"));
    QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
}

bool PhotoVideoAndTextLookDifferent() {
    LikeABareWindowManager();
    // The host has looked up an icon before, as ostrel-send does for its window.
    QIcon::fromTheme(QStringLiteral("ostrel-send")).pixmap(16, 16);
    platform::FileIconList& icons = platform::FileIconList::System();
    QList<QImage> images;
    for (const char* name : {"beach.jpg", "clip.avi", "notes.txt"}) {
        const QIcon icon = icons.Icon(icons.IconIndexFor(QString::fromLatin1(name)));
        if (icon.isNull())
            return false;
        images.append(icon.pixmap(16, 16).toImage());
    }
    return images[0] != images[1] && images[1] != images[2] && images[0] != images[2];
}

TEST(BareDesktopIconsTest, APhotoAVideoAndATextFileHaveIconsOfTheirOwn) {
    // The process makes its icon list once, so a fresh run of this program looks.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(PhotoVideoAndTextLookDifferent() ? 0 : 1), testing::ExitedWithCode(0),
                "");
}

} // namespace
