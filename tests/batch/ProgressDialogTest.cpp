// The progress dialog on its own: a batch of real clips through the real engine.
#include "common/AttachmentKinds.h"
#include "platform/base/TempFolder.h"
#include "platform/media/DeviceCatalogue.h"
#include "platform/ui/ResourceContext.h"
#include "tests/media/AviFixtures.h"
#include "tests/support/CatalogueSeams.h"
#include "tests/support/TestSupport.h"
#include "video/AviCompWnd.h"
#include "video/CompressProgressDlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// What the dialog shows at one moment. The -1 values mean that no bar was found, which a test can
// tell from a bar standing at 0.
struct Snapshot {
    int bar = -1, maximum = -1;
    QString label, percent;
};

// The dialog with windows onto its steps: the state at each file's start and at its end.
class ObservedProgressDlg : public CCompressProgressDlg {
public:
    using CCompressProgressDlg::CCompressProgressDlg;
    QList<Snapshot> atStart; // taken as each file starts, before it is started
    // Taken as the window is destroyed, so it holds the last state the user could have seen.
    Snapshot atEnd;
    // Called with the file's index, counted from 0, after the file has been started.
    std::function<void(int file)> onFileStarted;

protected:
    // The snapshot comes before the base call for two reasons: it shows the state the previous
    // file left behind, and its place in atStart is what CurrentFile() counts. The hook is skipped
    // once the dialog has ended, because the tests' hooks use its window.
    void StartFile(QString source, QString target) override {
        atStart.append(Take());
        CCompressProgressDlg::StartFile(source, target);
        // Files start in order, each once: the latest started is the batch's current file.
        if (onFileStarted && !HasEnded())
            onFileStarted(CurrentFile());
    }
    // The controls are read before the base handler runs, while the window is still there to be
    // asked.
    void OnDestroy() override {
        atEnd = Take();
        CCompressProgressDlg::OnDestroy();
    }

public:
    // Derived from the number of snapshots: two taken means file 1 is current, and -1 means that
    // no file has started.
    int CurrentFile() const { return static_cast<int>(atStart.size()) - 1; }
    // The compression worker: the dialog's hidden child while its window lives.
    CAviCompWnd* Worker() const {
        // Looks at direct children only and needs a live window; a caller that may run without one
        // checks GetWindow() first.
        for (QObject* child : GetWindow()->children())
            if (auto* worker = dynamic_cast<CAviCompWnd*>(child))
                return worker;
        return nullptr;
    }

private:
    // A control that is not found leaves its field at the default, so a missing label shows up as
    // a failed comparison and not as a crash.
    Snapshot Take() const {
        Snapshot s;
        if (auto* bar = GetItem<QProgressBar>(IDC_PROGRESS_BAR)) {
            s.bar = bar->value();
            s.maximum = bar->maximum();
        }
        if (auto* label = GetItem<QLabel>(IDC_PROGRESS_FILE))
            s.label = label->text();
        if (auto* percent = GetItem<QLabel>(IDC_PROGRESS_PERCENT))
            s.percent = percent->text();
        return s;
    }
};

// The dialog with its progress polls sampled: the worker's position just before and just after
// each poll, and what the bar and the percentage show after it. Poll runs the dialog's own
// handler of the progress timer, so a test can sample more often than once a second.
class SampledProgressDlg : public ObservedProgressDlg {
public:
    using ObservedProgressDlg::ObservedProgressDlg;
    // One poll: the worker's position on either side of it, and what the dialog showed straight
    // after it.
    struct Sample {
        int file;
        qint64 before, after, duration;
        int bar;
        QString percent;
    };
    QList<Sample> samples;
    // The test's own timer can still fire after the batch has ended, so an ended dialog is left
    // alone.
    void Poll() {
        if (!HasEnded())
            OnTimer(kProgressTimer);
    }

protected:
    // Wraps the base handler, so both the dialog's own timer ticks and the calls from Poll leave a
    // sample.
    void OnTimer(int id) override {
        // Worker() goes through the window's children, so the window is tested first.
        CAviCompWnd* worker = GetWindow() ? Worker() : nullptr;
        // Other timers, and polls made before a worker or a first file exists, go straight to the
        // base handler. A sample taken then would carry file index -1.
        if (id != kProgressTimer || !worker || atStart.isEmpty()) {
            ObservedProgressDlg::OnTimer(id);
            return;
        }
        // The order matters: position, handler, position again. The worker may move on meanwhile,
        // so the handler's own reading cannot be known exactly, only enclosed between these two.
        const qint64 before = worker->GetCurrentPosition();
        const qint64 duration = worker->GetDuration();
        ObservedProgressDlg::OnTimer(id);
        const qint64 after = worker->GetCurrentPosition();
        samples.append({CurrentFile(), before, after, duration,
                        GetItem<QProgressBar>(IDC_PROGRESS_BAR)->value(),
                        GetItem<QLabel>(IDC_PROGRESS_PERCENT)->text()});
    }
};

// Gives an empty array when the file cannot be opened, so a test that compares contents first
// asserts that it read something.
QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ProgressDialogTest : public ::testing::Test {
protected:
    // Sends temporary files into the test's own folder, so they vanish with it. The folder must
    // exist before anything is created in it.
    void SetUp() override {
        qputenv("TMPDIR", QFile::encodeName(m_dir.filePath("tmp")));
        QDir().mkpath(m_dir.filePath("tmp"));
    }
    // The variable belongs to the whole process; left set, it would point later tests at a folder
    // that has been removed.
    void TearDown() override { qunsetenv("TMPDIR"); }

    // Uses EXPECT and not ASSERT, because a GoogleTest ASSERT can only stand in a function that
    // returns void.
    QString Clip(const QString& name, const avi_fixtures::ClipSpec& shape = {}) {
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(avi_fixtures::MakeClip(path, shape));
        return path;
    }
    // An MPEG-4 clip tagged as DivX 5.
    QString DivXClip(const QString& name) {
        const QString path = m_dir.filePath(name);
        // The stream is ordinary MPEG-4; only the forced tag DX50 makes it count as DivX. An exit
        // code other than 0, such as from a missing encoder, fails the test here.
        EXPECT_EQ(
            testing_support::RunProgram("ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                                   "testsrc=size=160x120:rate=10", "-t", "1",
                                                   "-c:v", "mpeg4", "-vtag", "DX50", path}),
            0);
        return path;
    }
    // NewCopyPath reserves each place with an empty file, which is why the tests below find files
    // of size 0 at targets the batch never reached. The copy's name can differ from the source's:
    // "phone.MOV" is planned as "phone.mp4".
    QStringList Targets(const QStringList& sources) {
        QStringList targets;
        for (const QString& source : sources)
            targets.append(m_copies.NewCopyPath(VideoCopyFileName(source)));
        return targets;
    }

    // The batch over sources into their targets, noting in fullSize each video that goes at its
    // own size; answers how the dialog ended (-1: the lists were refused).
    int RunBatch(QStringList* sources, QStringList* targets, FullSizeFiles* fullSize) {
        ObservedProgressDlg dialog(nullptr, &m_copies);
        if (!dialog.SetFileLists(sources, targets))
            return -1;
        dialog.SetFullSizeList(fullSize);
        return dialog.DoModal();
    }

    // Declared before m_copies and so destroyed after it: the copies are cleaned up while the
    // folder around them still exists.
    QTemporaryDir m_dir;
    platform::CallTempFolder m_copies;
};

TEST_F(ProgressDialogTest, OneVideoIsCompressedWithTheWholeBarAndEndsWithOne) {
    QStringList sources{Clip("holiday clip.avi")};
    QStringList targets = Targets(sources);
    // The dialog changes entries of targets in place, so the paths as planned are kept for
    // comparison afterwards.
    const QStringList planned = targets;
    ObservedProgressDlg dialog(nullptr, &m_copies);
    ASSERT_TRUE(dialog.SetFileLists(&sources, &targets));
    EXPECT_EQ(dialog.DoModal(), kBatchDone);

    // Fatal on a mismatch, since the lines below index the first snapshot.
    ASSERT_EQ(dialog.atStart.size(), 1);
    EXPECT_EQ(dialog.atStart[0].maximum, 100);
    EXPECT_EQ(dialog.atStart[0].percent, "0%");
    // The snapshot precedes the base StartFile, so the label still shows the waiting text and not
    // yet the file's name.
    EXPECT_EQ(dialog.atStart[0].label, platform::LoadResString(IDS_PROGRESS_WAITING));
    EXPECT_EQ(dialog.atEnd.bar, 100);
    EXPECT_EQ(dialog.atEnd.percent, "100%");
    EXPECT_EQ(dialog.atEnd.label,
              platform::FormatResString(IDS_PROGRESS_FILE, 1, 1, QString("holiday clip.avi")));
    // An unchanged entry means the copy was kept; a video sent as it is would have its source's
    // path here.
    EXPECT_EQ(targets, planned);
    EXPECT_EQ(avi_fixtures::VideoCodecTag(targets[0]), "cvid");
}

TEST_F(ProgressDialogTest, TheBarAndThePercentFollowTheWorkersPosition) {
    QStringList sources{Clip("first.avi", {1, true, 3.0, 10}),
                        Clip("second.avi", {1, true, 3.0, 10})};
    QStringList targets = Targets(sources);
    SampledProgressDlg dialog(nullptr, &m_copies);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&dialog] { dialog.Poll(); });
    // Polling every millisecond, and not once a second, is what catches these short clips in the
    // middle. The second file's call merely restarts the timer.
    dialog.onFileStarted = [&poll](int) { poll.start(1); };
    ASSERT_TRUE(dialog.SetFileLists(&sources, &targets));
    EXPECT_EQ(dialog.DoModal(), kBatchDone);
    poll.stop();

    int midFile = 0;
    for (const SampledProgressDlg::Sample& s : std::as_const(dialog.samples)) {
        // Without a duration there is nothing to divide by, and at position 0 the file has made no
        // progress worth checking.
        if (s.before <= 0 || s.duration <= 0)
            continue;
        // Each file has 100 units of the bar; the position read inside the poll lies between
        // the two read around it.
        const int low = std::min(s.file * 100 + int(s.before * 100 / s.duration), 200);
        // For file 1 of 2 with 1500 of 3000 before the poll and 1800 after it, low is 100 + 50 =
        // 150 and high is 100 + 60 = 160. The cap of 200 covers a position beyond the duration in
        // the last file.
        const int high = std::min(s.file * 100 + int(s.after * 100 / s.duration), 200);
        EXPECT_GE(s.bar, low) << "file " << s.file << " at " << s.before << " of " << s.duration;
        EXPECT_LE(s.bar, high) << "file " << s.file << " at " << s.after << " of " << s.duration;
        // The percentage is for the whole batch and is rounded down: a bar at 155 of 200 shows
        // 77%.
        EXPECT_EQ(s.percent, QString::number(s.bar * 100 / 200) + '%');
        // Counts the samples taken strictly inside a file. If all fell at the edges, the bounds
        // above would hold without proving that the bar moves.
        if (s.before * 100 / s.duration >= 1 && s.after * 100 / s.duration < 100)
            ++midFile;
    }
    EXPECT_GT(midFile, 0) << dialog.samples.size() << " polls, none in the middle of a file";
    EXPECT_EQ(dialog.atEnd.percent, "100%");
}

// The bar must gain a full 100 units for the DivX clip even though nothing is compressed, or the
// batch could not reach 100%.
TEST_F(ProgressDialogTest, ADivXVideoInTheMiddleIsPassedThroughAtOnce) {
    QStringList sources{Clip("a.avi"), DivXClip("b.avi"), Clip("c.avi")};
    QStringList targets = Targets(sources);
    const QStringList planned = targets;
    const QByteArray divxBefore = FileBytes(sources[1]);
    ASSERT_FALSE(divxBefore.isEmpty());
    ObservedProgressDlg dialog(nullptr, &m_copies);
    ASSERT_TRUE(dialog.SetFileLists(&sources, &targets));
    EXPECT_EQ(dialog.DoModal(), kBatchDone);

    ASSERT_EQ(dialog.atStart.size(), 3);
    EXPECT_EQ(dialog.atStart[1].bar, 100);
    // 100 of 300 units, rounded down.
    EXPECT_EQ(dialog.atStart[1].percent, "33%");
    EXPECT_EQ(dialog.atStart[2].bar, 200);
    // 200 of 300 units is 66.67, cut to 66 and not rounded to 67.
    EXPECT_EQ(dialog.atStart[2].percent, "66%");
    EXPECT_EQ(dialog.atEnd.percent, "100%");
    // Only the middle entry is swapped for its source's path; the copies around it stay where they
    // were planned.
    EXPECT_EQ(targets, (QStringList{planned[0], sources[1], planned[2]}));
    EXPECT_EQ(avi_fixtures::VideoCodecTag(targets[0]), "cvid");
    EXPECT_EQ(avi_fixtures::VideoCodecTag(targets[2]), "cvid");
    // The source goes as it is, byte for byte.
    EXPECT_EQ(QFileInfo(sources[1]).size(), divxBefore.size());
    // Compared inside EXPECT_TRUE so that a mismatch prints one line and not the whole file twice.
    EXPECT_TRUE(FileBytes(sources[1]) == divxBefore) << "the source's bytes changed";
    EXPECT_EQ(avi_fixtures::VideoCodecTag(sources[1]), "DX50");
}

// Two different causes lead to the same result: the first file is recognised as DivX, the second
// is plain text that the engine cannot read as a video.
TEST_F(ProgressDialogTest, EveryVideoPassedThroughEndsWithOneAndWritesNothing) {
    QStringList sources{DivXClip("d1.avi"), m_dir.filePath("text.avi")};
    testing_support::WriteFile(sources[1], "this is no video");
    // Targets no file stands at: none may appear.
    QStringList targets{m_dir.filePath("out/d1.avi"), m_dir.filePath("out/text.avi")};
    ObservedProgressDlg dialog(nullptr, &m_copies);
    ASSERT_TRUE(dialog.SetFileLists(&sources, &targets));
    EXPECT_EQ(dialog.DoModal(), kBatchDone);
    EXPECT_EQ(targets, sources);
    // Even the folder of the targets is missing, so no output was opened and then removed there.
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("out")));
    EXPECT_EQ(dialog.atEnd.percent, "100%");
}

// All three ways out have to clean up alike: the finished copy of the first file and the partial
// copy of the second both go, while the sources stay.
TEST_F(ProgressDialogTest, StoppingDuringTheSecondFileDeletesTheCopiesMadeSoFar) {
    enum Way { StopButton, Escape, CloseBox };
    for (Way way : {StopButton, Escape, CloseBox}) {
        // The number of the way is part of each name ("s0-1.avi", "s1-1.avi"), so no round meets
        // files from the one before.
        QStringList sources{Clip(QString("s%1-1.avi").arg(way)),
                            Clip(QString("s%1-2.avi").arg(way), {1, true, 4.0, 10}),
                            Clip(QString("s%1-3.avi").arg(way))};
        QStringList targets = Targets(sources);
        const QStringList planned = targets;
        ObservedProgressDlg dialog(nullptr, &m_copies);
        dialog.onFileStarted = [&](int file) {
            // The index counts from 0, so this picks the second file, when one copy is complete
            // and one is under way.
            if (file != 1)
                return;
            // Posted to the event loop, so the stop arrives after StartFile has returned, as a
            // user's click would. With the window as context, the call is dropped if the window
            // goes first.
            QTimer::singleShot(0, dialog.GetWindow(), [&dialog, way] {
                QWidget* window = dialog.GetWindow();
                if (way == StopButton) {
                    testing_support::ClickControl(window, IDC_PROGRESS_STOP);
                } else if (way == Escape) {
                    // Sent straight to the window, so the test does not depend on which widget has
                    // the keyboard focus.
                    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                    QCoreApplication::sendEvent(window, &press);
                } else {
                    window->close();
                }
            });
        };
        ASSERT_TRUE(dialog.SetFileLists(&sources, &targets));
        EXPECT_EQ(dialog.DoModal(), kBatchStopped) << way;
        EXPECT_EQ(dialog.CurrentFile(), 1) << way;
        EXPECT_FALSE(QFileInfo::exists(planned[0])) << way;
        EXPECT_FALSE(QFileInfo::exists(planned[1])) << way;
        // The third was never reached: its reserved place is left as it was.
        EXPECT_TRUE(QFileInfo::exists(planned[2])) << way;
        // An empty file is the mark of a reserved place that nothing was written to.
        EXPECT_EQ(QFileInfo(planned[2]).size(), 0) << way;
        for (const QString& source : sources)
            EXPECT_GT(QFileInfo(source).size(), 0) << way;
    }
}

// Enter, pressed again after Send, must not stop the compression: the dialog has no default
// button, and the stop button takes Enter from no one.
TEST_F(ProgressDialogTest, EnterDoesNotStopTheBatch) {
    QStringList sources{Clip("enter.avi")};
    QStringList targets = Targets(sources);
    ObservedProgressDlg dialog(nullptr, &m_copies);
    QStringList defaults;
    dialog.onFileStarted = [&](int) {
        QWidget* window = dialog.GetWindow();
        for (QPushButton* button : window->findChildren<QPushButton*>())
            if (button->isDefault() || button->autoDefault())
                defaults.append(button->objectName());
        for (QWidget* target : {QApplication::focusWidget(), window}) {
            for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
                QCoreApplication::sendEvent(target ? target : window, &press);
            }
        }
    };
    ASSERT_TRUE(dialog.SetFileLists(&sources, &targets));
    EXPECT_EQ(dialog.DoModal(), kBatchDone);
    EXPECT_FALSE(dialog.StoppedByUser());
    EXPECT_EQ(defaults, QStringList{});
    EXPECT_EQ(avi_fixtures::VideoCodecTag(targets[0]), "cvid");
}

// A name too long for the line is shortened with an ellipsis; the dialog keeps its width, and
// the whole text is in the tooltip and the accessible name.
TEST_F(ProgressDialogTest, ALongFileNameIsShortenedNotCut) {
    const QString name = QString("A very long name of a holiday video ").repeated(5) + "end.avi";
    QStringList sources{Clip(name)};
    QStringList targets = Targets(sources);
    ObservedProgressDlg dialog(nullptr, &m_copies);
    QString shown, tip, spoken;
    int width = 0;
    dialog.onFileStarted = [&](int) {
        auto* label = dialog.GetItem<QLabel>(IDC_PROGRESS_FILE);
        shown = label->text();
        tip = label->toolTip();
        spoken = label->accessibleName();
        width = dialog.GetWindow()->width();
    };
    ASSERT_TRUE(dialog.SetFileLists(&sources, &targets));
    EXPECT_EQ(dialog.DoModal(), kBatchDone);
    const QString full = platform::FormatResString(IDS_PROGRESS_FILE, 1, 1, name);
    EXPECT_NE(shown, full);
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("end.avi")) << shown.toStdString();
    EXPECT_EQ(tip, full);
    EXPECT_EQ(spoken, full);
    EXPECT_LE(width, 600);
}

// A failure in the middle of a file must cost only that file: its entry falls back to the source,
// its partial copy is deleted, and the next file is still compressed.
TEST_F(ProgressDialogTest, AnAbortedVideoGoesAsItsSourceAndTheBatchGoesOn) {
    const QString whole = Clip("whole.avi", {1, true, 2.0, 10});
    QFile file(whole);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QString truncated = m_dir.filePath("truncated.avi");
    // The first 60 % of the bytes keep the header intact, so the file looks like a normal clip
    // until its data runs out.
    testing_support::WriteFile(truncated, bytes.left(bytes.size() * 6 / 10));
    QStringList sources{Clip("before.avi"), truncated, Clip("after.avi")};
    QStringList targets = Targets(sources);
    const QStringList planned = targets;

    ObservedProgressDlg dialog(nullptr, &m_copies);
    // A batch that stalls on the abort is stopped, and so fails here, rather than hanging.
    dialog.onFileStarted = [&dialog](int file) {
        // Armed once, at the first file, for the batch as a whole. It is tied to the window, so it
        // cannot fire into a dialog that has closed.
        if (file == 0)
            QTimer::singleShot(60000, dialog.GetWindow(), [&dialog] {
                testing_support::ClickControl(dialog.GetWindow(), IDC_PROGRESS_STOP);
            });
    };
    ASSERT_TRUE(dialog.SetFileLists(&sources, &targets));
    EXPECT_EQ(dialog.DoModal(), kBatchDone);
    EXPECT_EQ(targets, (QStringList{planned[0], sources[1], planned[2]}));
    EXPECT_FALSE(QFileInfo::exists(planned[1]));
    // The cut length, not the whole one: the source is left exactly as the test wrote it.
    EXPECT_EQ(QFileInfo(truncated).size(), bytes.size() * 6 / 10);
    EXPECT_EQ(avi_fixtures::VideoCodecTag(targets[0]), "cvid");
    EXPECT_EQ(avi_fixtures::VideoCodecTag(targets[2]), "cvid");
    ASSERT_EQ(dialog.atStart.size(), 3);
    // The aborted file is credited with its full 100 units, just as a finished one is.
    EXPECT_EQ(dialog.atStart[2].bar, 200);
    EXPECT_EQ(dialog.atEnd.percent, "100%");
    // Nothing of the aborted file is left beside the copies.
    EXPECT_EQ(QDir(QFileInfo(planned[1]).path())
                  .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"after.avi", "before.avi"}));
}

// Size decides here, not failure: the first file's copy is made, compared with its source and then
// given up.
TEST_F(ProgressDialogTest, ACopyNoSmallerThanItsSourceIsDroppedForTheSource) {
    // MPEG-4 at its coarsest is far smaller than any Cinepak copy of the same picture; the
    // MJPEG clip with PCM sound shrinks.
    const QString tight = m_dir.filePath("tight.avi");
    ASSERT_EQ(
        testing_support::RunProgram("ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                               "testsrc2=size=160x120:rate=10:duration=1", "-c:v",
                                               "mpeg4", "-q:v", "31", "-vtag", "XVID", tight}),
        0);
    QStringList sources{tight, Clip("loose.avi")};
    QStringList targets = Targets(sources);
    const QStringList planned = targets;

    ObservedProgressDlg dialog(nullptr, &m_copies);
    ASSERT_TRUE(dialog.SetFileLists(&sources, &targets));
    EXPECT_EQ(dialog.DoModal(), kBatchDone);
    EXPECT_EQ(targets, (QStringList{sources[0], planned[1]}));
    // The rejected copy is deleted as well as dropped from the list, so it does not linger in the
    // folder of copies.
    EXPECT_FALSE(QFileInfo::exists(planned[0]));
    EXPECT_EQ(avi_fixtures::VideoCodecTag(sources[0]), "XVID");
    EXPECT_EQ(avi_fixtures::VideoCodecTag(targets[1]), "cvid");
    EXPECT_LT(QFileInfo(targets[1]).size(), QFileInfo(sources[1]).size());
}

// Without the compressors a file needs, that file goes as it is and is named; nothing is left of
// its planned copy, and the batch still ends as done.
TEST_F(ProgressDialogTest, WithoutItsCompressorsAFileGoesAsItIsAndIsNamed) {
    const testing_support::ScopedCatalogueOverride empty(
        std::make_shared<testing_support::FixedCatalogue>(
            std::vector<platform::media::CompressorEntry>{},
            std::vector<platform::media::CompressorEntry>{}));
    QStringList sources{Clip("n.avi")};
    QStringList targets = Targets(sources);
    const QStringList planned = targets;
    FullSizeFiles fullSize;
    EXPECT_EQ(RunBatch(&sources, &targets, &fullSize), kBatchDone);
    EXPECT_EQ(targets, sources);
    ASSERT_EQ(fullSize.size(), 1u);
    EXPECT_EQ(fullSize[0].strPath, sources[0]);
    EXPECT_EQ(fullSize[0].nReasonId, IDS_FULL_SIZE_NOT_COMPRESSED);
    EXPECT_FALSE(QFileInfo(planned[0]).size() > 0);
}

// The tag alone decides, with exact case: "DIVX" counts and "divx" does not. XVID and FMP4 are
// MPEG-4 tags too, yet they do not count.
TEST_F(ProgressDialogTest, DivXIsToldByItsFourCCCaseSensitively) {
    struct Case {
        const char* tag;
        bool divx;
    };
    const Case cases[] = {{"DX50", true},  {"DIVX", true},  {"DIV3", true},  {"XDIV", true},
                          {"divx", false}, {"XVID", false}, {"FMP4", false}, {"cvid", false}};
    // One MPEG-4 frame, its FourCC in the stream header and the format rewritten to each tag.
    const QString model = m_dir.filePath("model.avi");
    ASSERT_EQ(testing_support::RunProgram("ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi",
                                                     "-i", "testsrc=size=160x120:rate=10",
                                                     "-frames:v", "1", "-c:v", "mpeg4", model}),
              0);
    QFile modelFile(model);
    ASSERT_TRUE(modelFile.open(QIODevice::ReadOnly));
    const QByteArray bytes = modelFile.readAll();
    // Everything before "movi" is header; the frame data follows it. Rewriting only the part
    // before it cannot alter picture data that happens to contain the same four bytes.
    const qsizetype movi = bytes.indexOf("movi");
    ASSERT_GT(movi, 0);
    // At least two matches are needed, one in the stream header and one in the format, or some
    // tags would remain unchanged.
    ASSERT_GE(bytes.left(movi).count("FMP4"), 2);
    for (const Case& c : cases) {
        const QString path = m_dir.filePath(QStringLiteral("tag-%1.avi").arg(c.tag));
        // Each tag is four characters, the same as "FMP4", so the file keeps its length and the
        // sizes and offsets stored in it stay correct.
        testing_support::WriteFile(path, QByteArray(bytes.left(movi)).replace("FMP4", c.tag) +
                                             bytes.mid(movi));
        // Confirms that the rewritten tag is the one read back before the result for it is judged.
        ASSERT_EQ(avi_fixtures::VideoCodecTag(path), c.tag);
        EXPECT_EQ(CCompressProgressDlg::IsDivXVideo(path), c.divx) << c.tag;
    }
    // Nothing to read, no FourCC: the file is tried, and passed through when it cannot start.
    EXPECT_FALSE(CCompressProgressDlg::IsDivXVideo(m_dir.filePath("missing.avi")));
}

TEST_F(ProgressDialogTest, StopWithinTheFirstHalfSecondStartsNoFile) {
    QStringList sources{Clip("early1.avi"), Clip("early2.avi")};
    QStringList targets = Targets(sources);
    const QStringList planned = targets;
    ObservedProgressDlg dialog(nullptr, &m_copies);
    // Set up before DoModal, because that call does not return until the dialog has closed.
    testing_support::ModalWatcher stop(
        [](QWidget* window) { testing_support::ClickControl(window, IDC_PROGRESS_STOP); }, 1);
    ASSERT_TRUE(dialog.SetFileLists(&sources, &targets));
    EXPECT_EQ(dialog.DoModal(), kBatchStopped);
    // The stop came before the first StartFile, so the percentage below is still at its starting
    // value.
    EXPECT_TRUE(dialog.atStart.isEmpty());
    EXPECT_EQ(dialog.atEnd.percent, "0%");
    EXPECT_EQ(targets, planned);
    // Entry 0's place held nothing yet; it goes. The next is left for the launcher.
    EXPECT_FALSE(QFileInfo::exists(planned[0]));
    EXPECT_EQ(QFileInfo(planned[1]).size(), 0);
    for (const QString& source : sources)
        EXPECT_GT(QFileInfo(source).size(), 0);
}

// A null pointer for either list is refused at once, before any dialog is shown.
TEST_F(ProgressDialogTest, FileListsAreRequired) {
    QStringList list;
    CCompressProgressDlg dialog(nullptr, nullptr);
    EXPECT_FALSE(dialog.SetFileLists(nullptr, &list));
    EXPECT_FALSE(dialog.SetFileLists(&list, nullptr));
}

} // namespace

namespace {

// A movie made by FFmpeg from a test picture with a tone, in the codecs given.
QString Movie(const QString& path, const QStringList& codecs, double seconds = 1.0,
              const QString& size = "160x120") {
    // Two generated inputs, a moving picture at 30 frames a second and a tone of the same length.
    // Codec options such as "-an" can still leave the tone out.
    QStringList args{"-loglevel",
                     "error",
                     "-y",
                     "-f",
                     "lavfi",
                     "-i",
                     QString("testsrc2=size=%1:rate=30:duration=%2").arg(size).arg(seconds),
                     "-f",
                     "lavfi",
                     "-i",
                     QString("sine=duration=%1").arg(seconds)};
    // FFmpeg applies options to the output file that follows them, so the codecs must come before
    // the path.
    testing_support::RunProgram("ffmpeg", args << codecs << path);
    return path;
}

// Gives one codec name a line in stream order, such as "h264" and then "aac" for a copy with
// picture and sound.
QByteArray CodecsOf(const QString& path) {
    QByteArray out;
    testing_support::RunProgram(
        "ffprobe", {"-v", "error", "-show_entries", "stream=codec_name", "-of", "csv=p=0", path},
        &out);
    return out;
}

} // namespace

// AVI files and movie files in one batch: each kind compressed into its own kind of copy, and a
// movie whose copy would be larger goes as its source.
TEST_F(ProgressDialogTest, MoviesBecomeMp4CopiesBesideAviCopiesAndALargerCopyGivesWay) {
    // The sources are chosen by size: MJPEG with uncompressed sound leaves much to gain, while
    // x264 at its coarsest setting, without sound, leaves a new copy no room to be smaller.
    QStringList sources{
        Movie(m_dir.filePath("phone.MOV"), {"-c:v", "mjpeg", "-q:v", "2", "-c:a", "pcm_s16le"}),
        Clip("old.avi"),
        Movie(m_dir.filePath("tight.mp4"),
              {"-c:v", "libx264", "-crf", "51", "-preset", "ultrafast", "-an"})};
    QStringList targets = Targets(sources);
    const QStringList planned = targets;
    // The copy is an MP4 whatever the movie's own container, so the planned name already has the
    // new ending.
    EXPECT_TRUE(planned[0].endsWith("/phone.mp4"));
    ObservedProgressDlg dialog(nullptr, &m_copies);
    ASSERT_TRUE(dialog.SetFileLists(&sources, &targets));
    EXPECT_EQ(dialog.DoModal(), kBatchDone);
    EXPECT_EQ(targets, (QStringList{planned[0], planned[1], sources[2]}));
    // Both streams were converted, from mjpeg and pcm_s16le.
    EXPECT_EQ(CodecsOf(targets[0]), "h264\naac\n");
    EXPECT_LT(QFileInfo(targets[0]).size(), QFileInfo(sources[0]).size());
    EXPECT_EQ(avi_fixtures::VideoCodecTag(targets[1]), "cvid");
    EXPECT_FALSE(QFileInfo::exists(planned[2]));
}

// The compressors are bound for each file by its kind: with no Cinepak and no GSM 6.10 the
// movies of a batch are still compressed, and only its AVI file goes as it is.
TEST_F(ProgressDialogTest, AMissingCinepakStopsOnlyTheAviFiles) {
    using platform::media::CompressorEntry;
    using platform::media::DeviceCategory;
    const auto system = platform::media::SystemCompressorCatalogue();
    auto without = [&](DeviceCategory category, const QString& name) {
        std::vector<CompressorEntry> entries = system->List(category);
        std::erase_if(entries, [&](const CompressorEntry& e) { return e.strFriendlyName == name; });
        return entries;
    };
    const testing_support::ScopedCatalogueOverride noCinepak(
        std::make_shared<testing_support::FixedCatalogue>(
            without(DeviceCategory::VideoCompressor, "Cinepak Codec by Radius"),
            without(DeviceCategory::AudioCompressor, "GSM 6.10")));
    QStringList sources{
        Movie(m_dir.filePath("phone.MOV"), {"-c:v", "mjpeg", "-q:v", "2", "-c:a", "pcm_s16le"}),
        Clip("old.avi")};
    QStringList targets = Targets(sources);
    const QStringList planned = targets;
    FullSizeFiles fullSize;
    EXPECT_EQ(RunBatch(&sources, &targets, &fullSize), kBatchDone);
    EXPECT_EQ(targets, (QStringList{planned[0], sources[1]}));
    EXPECT_EQ(CodecsOf(targets[0]), "h264\naac\n");
    ASSERT_EQ(fullSize.size(), 1u);
    EXPECT_EQ(fullSize[0].strPath, sources[1]);
}

TEST_F(ProgressDialogTest, StopDuringAnMp4LeavesNoFileOfIt) {
    // Long enough that no machine copies it within the 300 ms before Stop: an 8-s clip was
    // sometimes done by then on 15 cores, and the batch ended as done.
    QStringList sources{Movie(m_dir.filePath("long.mp4"),
                              {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}, 30.0,
                              "640x480")};
    QStringList targets = Targets(sources);
    const QStringList planned = targets;
    ObservedProgressDlg dialog(nullptr, &m_copies);
    // The delay runs from the file's start and lets the engine begin writing, so that Stop meets a
    // partial file.
    dialog.onFileStarted = [&dialog](int) {
        QTimer::singleShot(300, dialog.GetWindow(), [&dialog] {
            testing_support::ClickControl(dialog.GetWindow(), IDC_PROGRESS_STOP);
        });
    };
    ASSERT_TRUE(dialog.SetFileLists(&sources, &targets));
    EXPECT_EQ(dialog.DoModal(), kBatchStopped);
    EXPECT_FALSE(QFileInfo::exists(planned[0]));
    // Lists hidden files too and ignores names, so a partial file under a working name would also
    // be found.
    EXPECT_TRUE(QDir(QFileInfo(planned[0]).path())
                    .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
    // Stopping removes only what the batch made; the source is still there.
    EXPECT_GT(QFileInfo(sources[0]).size(), 0);
}
