// Why a photo went at full size: the photo step's lines when its logging category
// is turned on, over real pictures, a picture whose pixels are cut short, a file that is no
// picture and a photo removed after it was listed.
#include "tests/pixkit/TestPictures.h"
#include "tests/resize/ResizeFixture.h"
#include "tests/support/CapturedLogLines.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace resize_testing;
using testing_support::CapturedLogLines;

TEST(PhotoDiagnosticsTest, EachPhotoThatIsNotShrunkHasALineWithItsNameAndWhy) {
    QTemporaryDir dir;
    const QString w = dir.path() + '/';
    const QString cutPng = MakeFile(w + "cut.png", pixkit_testing::PngClaiming(800, 600));
    const QString notAPicture = MakeFile(w + "notes.jpg", "these are no pixels");
    const QString removed = MakePicture(w + "removed.png", 800, 600);
    Dialog d;
    d.AddPhoto(MakePicture(w + "whole.png", 800, 600), 400, 300);
    d.AddPhoto(cutPng, 400, 300);
    d.AddPhoto(notAPicture, 400, 300);
    d.AddPhoto(removed, 400, 300);
    ASSERT_TRUE(QFile::remove(removed));
    d.dlg.m_bResizePhotos = 1;

    QLoggingCategory::setFilterRules(QStringLiteral("ostrel.photo.info=true"));
    {
        CapturedLogLines captured;
        d.dlg.ResizePhotos();
        QLoggingCategory::setFilterRules(QString());

        struct Case {
            const char* file;
            const char* reason;
        };
        const Case cases[] = {
            {"cut.png", "photo goes as it is, its copy failed"},
            {"notes.jpg", "photo goes as it is, it cannot be read or shrunk"},
            {"removed.png", "photo goes as it is, it can no longer be read"},
        };
        const QStringList lines = captured.Of(QStringLiteral("ostrel.photo"));
        for (const Case& c : cases)
            EXPECT_FALSE(
                captured.LineWith(QStringLiteral("ostrel.photo"), c.file, c.reason).isEmpty())
                << c.file << " / " << c.reason << " in:\n"
                << qPrintable(lines.join('\n'));
        // The photo that was shrunk is not named.
        for (const QString& line : lines)
            EXPECT_FALSE(line.contains(QLatin1String("whole.png"))) << qPrintable(line);
    }
    // What the lines describe is what happened.
    ASSERT_EQ(d.dlg.m_arrResizedPhotos.size(), 4);
    EXPECT_TRUE(d.dlg.m_tempFolder.Owns(d.dlg.m_arrResizedPhotos[0]));
    EXPECT_EQ(d.dlg.m_arrResizedPhotos[1], cutPng);
    EXPECT_EQ(d.dlg.m_arrResizedPhotos[2], notAPicture);
    EXPECT_EQ(d.dlg.m_arrResizedPhotos[3], removed);
}
