// The photo step on a pool of threads: the same copies, bytes, names, subfolders and order as one
// photo after another, while the calling thread goes on drawing under the wait cursor.
#include "platform/base/PathText.h"
#include "platform/ui/WaitCursor.h"
#include "tests/mail/MailRecorder.h"
#include "tests/pixkit/TestPictures.h"
#include "tests/resize/ResizeFixture.h"

#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

using mail_testing::MailRecorder;
using namespace resize_testing;

namespace {

struct Photo {
    QString path;
    int targetWidth;
    int targetHeight;
};

// Everything a batch can hold: every format, two photos of one name, a file that is no picture,
// and pictures whose pixel data is cut short, in the middle and last.
std::vector<Photo> MixedBatch(const QString& folder) {
    using pixkit_testing::WriteNoise;
    const QString w = folder + '/';
    WriteNoise(w + "a/p.jpg", 1600, 1200);
    WriteNoise(w + "b/p.jpg", 1200, 1600);
    WriteNoise(w + "c.png", 900, 600);
    WriteNoise(w + "d.tif", 800, 600);
    WriteNoise(w + "e.bmp", 1000, 700);
    WriteNoise(w + "whole.jpg", 800, 600);
    QFile whole(w + "whole.jpg");
    EXPECT_TRUE(whole.open(QIODevice::ReadOnly));
    MakeFile(w + "cut.jpg", whole.read(whole.size() * 2 / 3));
    MakeFile(w + "cut.png", pixkit_testing::PngClaiming(640, 480));
    MakeFile(w + "text.jpg", "not a picture");
    return {{w + "a/p.jpg", 640, 480}, {w + "text.jpg", 320, 240}, {w + "b/p.jpg", 360, 480},
            {w + "cut.png", 320, 240}, {w + "c.png", 600, 400},    {w + "d.tif", 321, 217},
            {w + "e.bmp", 500, 350},   {w + "cut.jpg", 320, 240}};
}

// An entry as the mail sees it: a copy's place below the call's folder (with any subfolder of
// the same-name kind made alike), or the source's own path, and the bytes.
struct Entry {
    QString where;
    QByteArray digest;
    bool operator==(const Entry&) const = default;
};

std::vector<Entry> Resize(const std::vector<Photo>& photos, int workers) {
    Dialog d;
    for (const Photo& photo : photos)
        d.AddPhoto(photo.path, photo.targetWidth, photo.targetHeight);
    d.dlg.m_nResizeWorkers = workers;
    d.dlg.ResizePhotos();
    std::vector<Entry> entries;
    const QString folder = d.dlg.m_tempFolder.Folder() + '/';
    for (const QString& path : std::as_const(d.dlg.m_arrResizedPhotos)) {
        QString where = path;
        if (path.startsWith(folder)) {
            const QStringList parts = path.mid(folder.size()).split('/');
            where = parts.size() == 1 ? parts[0] : "<subfolder>/" + parts.last();
        }
        entries.push_back({where, Digest(path)});
    }
    return entries;
}

// Counts the paints it gets.
class PaintCounter : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

} // namespace

TEST(ParallelResizeTest, CopiesMadeAtOnceAreThoseMadeInTurnByteForByte) {
    MailRecorder fixture;
    const std::vector<Photo> photos = MixedBatch(fixture.WorkDir());

    const std::vector<Entry> inTurn = Resize(photos, 1);
    const std::vector<Entry> atOnce = Resize(photos, 4);
    const QString w = fixture.WorkDir() + '/';
    const QStringList expected{"p.jpg", w + "text.jpg", "<subfolder>/p.jpg", w + "cut.png", "c.png",
                               "d.tif", "e.bmp",        w + "cut.jpg"};
    ASSERT_EQ(inTurn.size(), std::size_t(expected.size()));
    for (qsizetype i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].toStdString());
        EXPECT_EQ(inTurn[std::size_t(i)].where, expected[i]);
        EXPECT_FALSE(inTurn[std::size_t(i)].digest.isEmpty());
    }
    EXPECT_TRUE(atOnce == inTurn);
    // The sources that went as they are, are the files themselves.
    EXPECT_EQ(atOnce[1].digest, Digest(w + "text.jpg"));
    EXPECT_EQ(atOnce[3].digest, Digest(w + "cut.png"));
    EXPECT_EQ(atOnce[7].digest, Digest(w + "cut.jpg"));
}

TEST(ParallelResizeTest, TheCallingThreadRepaintsUnderTheWaitCursorWhileThePoolWorks) {
    MailRecorder fixture;
    Dialog d;
    for (int i = 0; i < 4; ++i) {
        const QString path = fixture.WorkDir() + QString("/p%1.jpg").arg(i);
        pixkit_testing::WriteNoise(path, 2400, 1800);
        d.AddPhoto(path, 640, 480);
    }
    d.dlg.m_nResizeWorkers = 2;
    PaintCounter window;
    window.resize(200, 100);
    window.show();

    // As the send sequence runs the step: under the wait cursor.
    const platform::WaitCursor busy;
    int ticksDuring = 0;
    int paintsDuring = 0;
    bool cursorKept = true;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (!d.dlg.m_arrResizedPhotos.isEmpty())
            return; // the step has ended
        ++ticksDuring;
        paintsDuring = window.paints;
        const QCursor* cursor = QGuiApplication::overrideCursor();
        cursorKept = cursorKept && cursor && cursor->shape() == Qt::WaitCursor;
        window.update();
    });
    const int paintsBefore = window.paints;
    ticker.start();
    d.dlg.ResizePhotos();
    ticker.stop();

    ASSERT_EQ(d.dlg.m_arrResizedPhotos.size(), 4);
    EXPECT_GT(ticksDuring, 0);
    EXPECT_GT(paintsDuring, paintsBefore);
    EXPECT_TRUE(cursorKept);
}
