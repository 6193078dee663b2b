// The dialog renderer: what it writes are pictures of the whole dialogs, not empty files.
#include "tests/support/TestSupport.h"

#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Samples every second pixel in both directions and stops adding at enough, so the result is
// capped: 8 means "at least 8" when enough is 8.
int DistinctColours(const QImage& image, int enough) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width() && colours.size() < enough; x += 2)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

// Runs the renderer as a separate program and uses the "wrote" lines of its output as the list of
// pictures to check.
TEST(RenderDialogsTest, EachDialogIsDrawnAtItsWindowSizeAndShowsSomething) {
    QTemporaryDir folder;
    QByteArray output;
    ASSERT_EQ(testing_support::RunProgram(QStringLiteral(OSTREL_OUT_DIR "/ostrel-render-dialogs"),
                                          {folder.path()}, &output),
              0)
        << output.toStdString();
    // With MultilineOption, ^ and $ match at each line, so other output between the lines is
    // skipped.
    const QRegularExpression wrote(QStringLiteral("^wrote (.+) \\((\\d+)x(\\d+)\\)$"),
                                   QRegularExpression::MultilineOption);
    QStringList names;
    for (const QRegularExpressionMatch& line : wrote.globalMatch(QString::fromLocal8Bit(output))) {
        const QString path = line.captured(1);
        const QSize windowSize(line.captured(2).toInt(), line.captured(3).toInt());
        names.append(QFileInfo(path).fileName());
        const QImage image(path);
        ASSERT_FALSE(image.isNull()) << path.toStdString();
        // The size printed from the window must equal that of the saved picture, so a partly drawn
        // window fails.
        EXPECT_EQ(image.size(), windowSize) << path.toStdString();
        EXPECT_GE(windowSize.width(), 200) << path.toStdString();
        EXPECT_GE(windowSize.height(), 80) << path.toStdString();
        // Frames, texts and a list, not one flat fill.
        EXPECT_GE(DistinctColours(image, 8), 8) << path.toStdString();
    }
    // Sorting makes the comparison independent of drawing order. The full list also catches a
    // missing picture, or output in which no line matched and the loop checked nothing.
    names.sort();
    EXPECT_EQ(names,
              (QStringList{"101-de.png", "101-over-de.png", "101-over-phone.png", "101-over.png",
                           "101-phone.png", "101.png", "104-de.png", "104-phone.png", "104.png",
                           "fullsize-de.png", "fullsize.png", "question-de.png",
                           "question-phone.png", "question.png", "stopped-de.png", "stopped.png"}));
}

} // namespace
