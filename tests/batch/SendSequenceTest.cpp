// The whole send sequence: the options dialog driven as a user would, the video batch, the mail
// to a recording mail program, and what the call leaves behind.
#include "options/AttachOptionsDlg.h"
#include "ostrel/ostrel.h"
#include "platform/base/PathText.h"
#include "platform/media/DeviceCatalogue.h"
#include "platform/ui/ResourceContext.h"
#include "platform/ui/ResourceDialog.h"
#include "platform/ui/ResourceLibrary.h"
#include "resources/ResourceIds.h"
#include "tests/mail/MailRecorder.h"
#include "tests/media/AviFixtures.h"
#include "tests/pixkit/TestPictures.h"
#include "tests/support/CatalogueSeams.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Unprivileged.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using mail_testing::MailRecorder;

namespace {

// Drives SendPicByEmail from end to end and checks the windows it shows, the attachments a
// recording mail program receives and the files that remain on disk. Photo, Clip and File build
// the input, and Send makes the call while a modal watcher clicks through the windows and logs
// them in m_boxes and m_shown. Both logs grow from one Send to the next, so a loop that compares
// them clears them first. The builders write into the work folder of m_recorder even when a test
// makes a MailRecorder of its own to take the mail. Two tests bypass Send's clicks, with a host
// process or a bare dialog.
class SendSequenceTest : public ::testing::Test {
protected:
    // One flat colour is enough where only the pixel size matters. The null format makes Qt choose
    // the encoder from the suffix of the name, so "two.png" becomes a PNG and "one.jpg" a JPEG.
    QString Photo(const QString& name, int width, int height) {
        const QString path = m_recorder.WorkDir() + '/' + name;
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(200, 90, 40));
        EXPECT_TRUE(image.save(path, nullptr, 85));
        return path;
    }
    // The returned path is in the work folder, so a second clip of the same name takes the place
    // of the first. Loops that reuse names such as "v1.avi" count on this.
    QString Clip(const QString& name, const avi_fixtures::ClipSpec& shape = {}) {
        const QString path = m_recorder.WorkDir() + '/' + name;
        EXPECT_TRUE(avi_fixtures::MakeClip(path, shape));
        return path;
    }
    QString File(const QString& name, const QByteArray& bytes) {
        const QString path = m_recorder.WorkDir() + '/' + name;
        testing_support::WriteFile(path, bytes);
        return path;
    }

    // Calls the module as a host does; the options dialog gets the given clicks then OK, the
    // progress dialog is handed to onProgress, message boxes are answered and recorded.
    // Each box and the options dialog also go into m_shown, in the order they appear; onOptions
    // sees the options dialog before it is confirmed.
    void Send(const QStringList& paths, const std::vector<int>& optionClicks,
              const std::function<void(QWidget*)>& onProgress = {},
              const std::function<void(QWidget*)>& onOptions = {}) {
        // The watcher has to exist before the call, since SendPicByEmail does not return until its
        // windows have been answered. It captures the arguments by reference, which holds because
        // it ends with this method.
        testing_support::ModalWatcher watcher([&](QWidget* modal) {
            if (qobject_cast<QMessageBox*>(modal)) {
                m_boxes.append(testing_support::MessageBoxText(modal));
                m_shown.append(m_boxes.last());
                testing_support::CloseMessageBox(modal);
            } else if (modal->objectName() == "dlg101") {
                m_shown.append("options dialog");
                // This runs before the clicks, so a test can read the state the dialog opened
                // with, or change files on disk while it is open.
                if (onOptions)
                    onOptions(modal);
                // A click toggles, so an id given here unticks a box that was ticked when the
                // dialog opened.
                for (int id : optionClicks)
                    testing_support::ClickControl(modal, id);
                // A message box raised by OK is answered inside this click. That is why it stands
                // in m_shown ahead of the "still open" entry added below.
                testing_support::ClickControl(modal, platform::IDOK);
                // Nothing could be sent: the dialog stays, with the choices as they were made.
                if (modal->isVisible()) {
                    QStringList ticked;
                    for (int id : optionClicks) {
                        auto* box =
                            qobject_cast<QAbstractButton*>(platform::FindControl(modal, id));
                        // An id that belongs to no button is skipped here, so the entry names just
                        // the check boxes that kept their tick.
                        if (box && box->isChecked())
                            ticked.append(QString::number(id));
                    }
                    m_shown.append("options dialog still open, ticked " + ticked.join(' '));
                    // Without this cancel the dialog would stay open and the call would not
                    // return.
                    testing_support::ClickControl(modal, platform::IDCANCEL);
                }
            } else if (modal->objectName() == "dlg104" && onProgress) {
                // Without a handler the progress dialog is left alone, and the batch runs to its
                // end.
                onProgress(modal);
            }
        });
        // The pointers lead into the buffers of the strings in paths, which Qt ends with a zero.
        // The caller's list stays alive and unchanged for the whole call, so nothing is copied.
        std::vector<const char16_t*> pointers;
        for (const QString& path : paths)
            pointers.push_back(reinterpret_cast<const char16_t*>(path.utf16()));
        const OstrelPathList list{pointers.size(), pointers.data()};
        // The answer is 1 for a cancelled or failed send as well, so it says nothing about
        // success. Tests have to look at the attachments and the boxes instead.
        EXPECT_EQ(SendPicByEmail(&list), 1);
    }

    // What the call left in the private folder besides the outbox.
    QStringList LeftBehind() const {
        // Looks at the top level alone. A folder counts as left behind even when it is empty, and
        // hidden entries count too.
        QStringList left = QDir(m_recorder.PrivateRoot())
                               .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        left.removeAll("outbox");
        return left;
    }

    // The files the call left in the private folder besides the outbox, by name; an empty file
    // or a folder without any file in it is reported as such.
    static QStringList FilesLeftBehind(const MailRecorder& recorder) {
        // Static and given a recorder because several tests create one per case and must look into
        // its folder, not into that of m_recorder.
        QStringList files;
        const QString root = recorder.PrivateRoot();
        for (const QString& entry : mail_testing::EntriesBelow(root)) {
            if (entry == "outbox" || entry.startsWith("outbox/"))
                continue;
            // Entries are relative to the root, with folders in the path. A file "a/b.avi" of 10
            // bytes is reported as "b.avi" and an empty folder "a" as "empty folder a". A folder
            // that has something in it is not listed itself, because its contents are.
            const QFileInfo info(root + '/' + entry);
            if (info.isDir() &&
                QDir(info.filePath())
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                    .isEmpty())
                files.append("empty folder " + entry);
            else if (!info.isDir())
                files.append(info.size() > 0 ? info.fileName() : "empty file " + info.fileName());
        }
        // Sorted so that the result does not depend on the order in which the folder is read.
        files.sort();
        return files;
    }

    // One recorder for the length of a test. A test that needs a fresh private folder per case
    // puts a local MailRecorder in front of it, and that one then receives the mail.
    MailRecorder m_recorder;
    QStringList m_boxes;
    QStringList m_shown;
};

// Stops the batch as soon as the progress dialog names the given file.
std::function<void(QWidget*)> StopAt(QTimer& poll, const QString& label) {
    // The timer is captured by reference and must outlive the send, so callers declare it before
    // Send and stop it afterwards. The label is copied. Making the dialog the context object ends
    // the connection when the dialog is destroyed.
    return [&poll, label](QWidget* progress) {
        QObject::connect(&poll, &QTimer::timeout, progress, [progress, label] {
            // Control 6009 shows the file in progress and 6012 is the button that stops the batch.
            // The text must match in full, including the file's number and the total.
            auto* text = qobject_cast<QLabel*>(platform::FindControl(progress, 6009));
            if (text && text->text() == label)
                testing_support::ClickControl(progress, 6012);
        });
        // A poll is needed because the handler runs when the dialog appears, which may be before
        // it names the wanted file.
        poll.start(5);
    };
}

TEST_F(SendSequenceTest, CompressedVideosAreSentAndTheirCopiesRemoved) {
    // The default clip holds MJPG video and PCM sound, so both streams have to change for the
    // checks below to pass.
    const QString video = Clip("party.avi");
    Send({video}, {1002});
    EXPECT_TRUE(m_boxes.isEmpty()) << m_boxes.join('\n').toStdString();
    const QStringList sent = m_recorder.Attachments();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(QFileInfo(sent[0]).fileName(), "party.avi");
    // The same name at another path shows that a copy was attached, not the source.
    EXPECT_NE(sent[0], video);
    // The mail program's reference outlives the call's copy.
    EXPECT_EQ(avi_fixtures::VideoCodecTag(sent[0]), "cvid");
    // The sound goes as GSM 6.10 (WAVE_FORMAT_GSM610), not as the source's PCM.
    const QList<QJsonObject> audio = avi_fixtures::ProbeFile(sent[0]).Streams("audio");
    ASSERT_EQ(audio.size(), 1);
    EXPECT_EQ(audio[0].value("codec_tag").toString(), "0x0031");
    EXPECT_EQ(audio[0].value("codec_name").toString(), "gsm_ms");
    EXPECT_TRUE(LeftBehind().isEmpty()) << LeftBehind().join(' ').toStdString();
    // The source must come out of the send still in its own codec.
    EXPECT_EQ(avi_fixtures::VideoCodecTag(video), "MJPG");
}

TEST_F(SendSequenceTest, AStoppedBatchSendsTheSourceVideosAndStillTheResizedPhotos) {
    const QString photo = Photo("beach.jpg", 1600, 1200);
    const QStringList videos{Clip("v1.avi"), Clip("v2.avi", {1, true, 4.0, 10}), Clip("v3.avi")};
    // The text the progress label shows for file 2 of 3. By then the first video has been dealt
    // with, which makes the stop fall in the middle of the batch.
    const QString second = platform::FormatResString(5, 2, 3, QString("v2.avi"));
    QTimer poll;
    // 1000 ticks the resizing of photos and 1002 the compression of videos. Stopping the second
    // must not undo the first.
    Send({photo, videos[0], videos[1], videos[2]}, {1000, 1002}, [&](QWidget* progress) {
        QObject::connect(&poll, &QTimer::timeout, progress, [progress, second] {
            auto* label = qobject_cast<QLabel*>(platform::FindControl(progress, 6009));
            if (label && label->text() == second)
                testing_support::ClickControl(progress, 6012);
        });
        poll.start(5);
    });
    poll.stop();
    // Before the mail program opens, one box names every video going at its original size.
    QStringList stopped{platform::LoadResString(IDS_FULL_SIZE_INTRO)};
    for (const QString& video : videos)
        stopped.append(platform::FormatResString(IDS_FULL_SIZE_STOPPED, video));
    EXPECT_EQ(m_boxes, QStringList{stopped.join('\n')});
    // The expected text above is built from the same resource strings as the box, so it would
    // agree with them whatever they said. This line pins the actual wording and the place of the
    // path in it.
    EXPECT_TRUE(m_boxes.value(0).contains(videos[0] + ": the compression was stopped."))
        << m_boxes.join('\n').toStdString();
    const QStringList sent = m_recorder.Attachments();
    ASSERT_EQ(sent.size(), 4);
    EXPECT_EQ(QFileInfo(sent[0]).fileName(), "beach.jpg");
    EXPECT_NE(sent[0], photo);
    // No preset was chosen, so the first applies: 1600x1200 divided by 5 is 320x240.
    EXPECT_EQ(m_recorder.SeenPixelSize(0), QSize(320, 240));
    // The three paths must be the sources themselves, in their original order, and not copies with
    // equal names.
    EXPECT_EQ(sent.mid(1), videos);
    EXPECT_TRUE(LeftBehind().isEmpty()) << LeftBehind().join(' ').toStdString();
}

// The choices sent with are those the next dialog opens with; the first dialog has the
// defaults. The user's own settings in the file stay, and a pipe in its place holds nothing.
TEST_F(SendSequenceTest, TheChoicesOfTheLastSendAreTheNextDialogs) {
    // With a location, so that Remove location is the user's to choose.
    const QString photo = m_recorder.WorkDir() + "/beach.jpg";
    pixkit_testing::WritePictureWithLocation(photo, 1600, 1200, "2026:07:01 10:00:00");
    const QString video = Clip("party.avi");
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME") + "/ostrel/ostrel.conf";
    // A comment and a section that the dialog does not own. Saving the choices must leave both as
    // they are.
    testing_support::WriteFile(config, "# mine\n[Mail]\nSizeLimitMB=20\n");
    struct Seen {
        bool resize, location, compress;
        int preset;
    };
    auto seen = [](QWidget* window) {
        auto checked = [window](int id) {
            // A missing control reads as unticked, and a missing list as -1, so a changed dialog
            // fails an expectation and does not crash the test.
            auto* box = qobject_cast<QAbstractButton*>(platform::FindControl(window, id));
            return box && box->isChecked();
        };
        auto* combo = qobject_cast<QComboBox*>(platform::FindControl(window, IDC_PRESETS));
        return Seen{checked(IDC_RESIZE_PHOTOS), checked(IDC_REMOVE_LOCATION),
                    checked(IDC_COMPRESS_VIDEOS), combo ? combo->currentIndex() : -1};
    };
    Seen first{}, second{};
    // The three clicks invert the defaults: resizing and compression go on, the removal of the
    // location goes off. The callback runs before them, so first holds the untouched defaults.
    Send({photo, video}, {IDC_RESIZE_PHOTOS, IDC_REMOVE_LOCATION, IDC_COMPRESS_VIDEOS}, {},
         [&](QWidget* window) {
             first = seen(window);
             auto* combo = qobject_cast<QComboBox*>(platform::FindControl(window, IDC_PRESETS));
             combo->setCurrentIndex(2);
             // Qt emits activated for a choice made by the user and not for setCurrentIndex, so
             // the signal is sent by hand to make the change count as the user's.
             emit combo->activated(2);
         });
    EXPECT_FALSE(first.resize);
    EXPECT_TRUE(first.location);
    EXPECT_FALSE(first.compress);
    EXPECT_EQ(first.preset, 0);
    // The third preset, index 2, is 800x600, which halves 1600x1200 exactly.
    EXPECT_EQ(m_recorder.SeenPixelSize(0), QSize(800, 600));
    // With no clicks, what second reads and what is sent come from the saved choices alone.
    Send({photo, video}, {}, {}, [&](QWidget* window) {
        second = seen(window);
        EXPECT_TRUE(platform::FindControl(window, IDC_PRESETS)->isEnabled());
    });
    EXPECT_TRUE(second.resize);
    EXPECT_FALSE(second.location);
    EXPECT_TRUE(second.compress);
    EXPECT_EQ(second.preset, 2);
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The user's lines must still open the file byte for byte, which means that the options were
    // added behind them.
    EXPECT_TRUE(text.startsWith("# mine\n[Mail]\nSizeLimitMB=20\n")) << text.toStdString();
    // The preset is stored by its size and not by its index 2, and the boxes as true or false.
    EXPECT_TRUE(text.contains("[Options]\nResizePhotos=true\nCompressVideos=true\n"
                              "RemoveLocation=false\nPreset=800x600\n"))
        << text.toStdString();

    // A pipe where the file should be: the dialog opens with the defaults, the send goes, and
    // the pipe is left as it is.
    ASSERT_TRUE(QFile::remove(config));
    // The path has to be free first, because mkfifo fails on an existing name. A plain read of a
    // pipe without a writer would block, so a module that simply opened its settings file would
    // hang in the next send.
    ASSERT_EQ(::mkfifo(QFile::encodeName(config).constData(), 0600), 0);
    Seen third{};
    Send({photo}, {}, {}, [&](QWidget* window) { third = seen(window); });
    EXPECT_FALSE(third.resize);
    // It still exists and is still no regular file, so the save did not replace the pipe.
    EXPECT_TRUE(QFileInfo(config).exists() && !QFileInfo(config).isFile());
}

// Nothing can be sent without a mail program: the user learns it before a photo is shrunk or a
// video compressed, and no copy is made.
TEST_F(SendSequenceTest, NoMailProgramIsNamedBeforeAnyCopyIsMade) {
    struct Case {
        const char* what;
        bool noXdgEmail; // else no mail program set up
        int box;
    };
    for (const Case& c : {Case{"no mail program", false, IDS_MAIL_NO_SEND_ENTRY},
                          Case{"no xdg-email", true, IDS_MAIL_LIBRARY_MISSING}}) {
        // Adds the case to the failure messages, which would otherwise name just the shared lines
        // of the loop.
        SCOPED_TRACE(c.what);
        MailRecorder recorder;
        m_boxes.clear();
        m_shown.clear();
        // Photo and Clip would write into the folder of m_recorder. The files are made by hand
        // here to lie in that of the case's own recorder.
        const QString photo = recorder.WorkDir() + "/beach.jpg";
        QImage image(1600, 1200, QImage::Format_RGB32);
        image.fill(QColor(20, 90, 200));
        ASSERT_TRUE(image.save(photo, nullptr, 85));
        const QString video = recorder.WorkDir() + "/party.avi";
        ASSERT_TRUE(avi_fixtures::MakeClip(video, {}));
        if (c.noXdgEmail)
            recorder.HideXdgEmail();
        else
            recorder.NoMailProgram();
        bool progressShown = false;

        // The handler is called for the progress dialog alone, so the flag stays false as long as
        // no compression was begun.
        Send({photo, video}, {1000, 1002}, [&](QWidget*) { progressShown = true; });
        // The order is the point: the dialog, then the box that names the problem, then the same
        // dialog still open with both ticks kept, so the user loses no choice.
        EXPECT_EQ(m_shown, QStringList({"options dialog", platform::LoadResString(c.box),
                                        "options dialog still open, ticked 1000 1002"}));
        EXPECT_FALSE(progressShown);
        EXPECT_FALSE(recorder.Ran());
        // Copies the dialog's trials wrote while it stood open go with the call; the user's
        // private folder, empty, may stay as it does after every send.
        QStringList left = mail_testing::EntriesBelow(recorder.TempDir());
        // The private folder is an entry of the temporary folder in its own right. Taking it out
        // leaves just what the call failed to remove, including anything inside that folder.
        left.removeAll(QDir(recorder.TempDir()).relativeFilePath(recorder.PrivateRoot()));
        EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
    }
}

TEST_F(SendSequenceTest, WithoutTheCompressorTheVideosGoAsTheyAre) {
    // A catalogue with two empty lists offers no compressor at all. The override must outlive the
    // send, since it ends with its scope.
    const testing_support::ScopedCatalogueOverride empty(
        std::make_shared<testing_support::FixedCatalogue>(
            std::vector<platform::media::CompressorEntry>{},
            std::vector<platform::media::CompressorEntry>{}));
    const QStringList videos{Clip("a.avi"), Clip("b.avi")};
    Send(videos, {1002});
    // Equal paths, not just equal names, show that the sources were attached.
    EXPECT_EQ(m_recorder.Attachments(), videos);
    EXPECT_TRUE(LeftBehind().isEmpty());
}

TEST_F(SendSequenceTest, AProgressDialogThatCannotBeMadeCountsAsStopped) {
    const QString video = Clip("kept.avi");
    const QStringList none;
    // The dialog is built directly and not shown, because this test needs the return value and the
    // reserved copy, which a whole send does not reveal. The list none is passed by address and
    // must live as long as the dialog.
    CAttachOptionsDlg dialog({}, {video}, &none, nullptr);
    platform::ResourceLibrary* resources = platform::ResourceContext::ModuleLibrary();
    // Without a resource library there is no template to make the dialog from.
    platform::ResourceContext::SetModuleLibrary(nullptr);
    const int result = dialog.CompressVideos();
    // The library is shared by the whole module, so it is put back before the first check. An
    // ASSERT that failed earlier would leave later tests without resources.
    platform::ResourceContext::SetModuleLibrary(resources);
    // The same answer stands for a batch that was stopped, so the caller needs no separate path
    // for a missing dialog.
    EXPECT_EQ(result, -1);
    ASSERT_EQ(dialog.m_arrCompressedVideos.size(), 1);
    // Nothing was written into the reserved copy, and the mail will take the source.
    EXPECT_EQ(QFileInfo(dialog.m_arrCompressedVideos[0]).size(), 0);
    // The reservation itself does not outlive the step.
    EXPECT_FALSE(QFileInfo::exists(dialog.m_arrCompressedVideos[0]));
    EXPECT_TRUE(QFileInfo::exists(video));
}

TEST_F(SendSequenceTest, AVideoTheEngineCannotOpenIsSentUnchanged) {
    const QString good = Clip("good.avi");
    // The suffix makes it a video in the list, while its content is plain text that the engine
    // cannot open.
    const QString text = File("notes.avi", "these are notes, not a video");
    Send({good, text}, {1002});
    const QStringList sent = m_recorder.Attachments();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(avi_fixtures::VideoCodecTag(sent[0]), "cvid");
    // The unreadable one goes by its own path and does not keep its neighbour from being
    // compressed.
    EXPECT_EQ(sent[1], text);
    EXPECT_TRUE(QFileInfo::exists(text));
    EXPECT_TRUE(LeftBehind().isEmpty());
}

TEST_F(SendSequenceTest, TheHostProgramSendsResizedPhotosCompressedVideosAndFilesInOrder) {
    const QStringList paths{Photo("one.jpg", 2048, 1536), Photo("two.png", 1024, 768),
                            Clip("first.avi"), Clip("second.avi"),
                            File("letter.txt", "Dear friends,")};
    // Runs the real host program in a process of its own. The modal watcher cannot reach into that
    // process, so a preloaded library answers the dialogs there.
    QProcess host;
    // Starts from this process's environment, so settings already made for the test reach the
    // child along with the three added here.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("LD_PRELOAD", OSTREL_AUTOANSWER_LIB);
    // For dialog 101: tick 1000 for the photos, take entry 1 of list 1001, tick 1002 for the
    // videos, then click 1 to confirm.
    env.insert("OSTREL_AUTOANSWER", "101=check 1000;select 1001 1;check 1002;click 1");
    host.setProcessEnvironment(env);
    host.setProcessChannelMode(QProcess::MergedChannels);
    host.start(QStringLiteral(OSTREL_OUT_DIR "/ostrel-send"), paths);
    // Five minutes at most. The test ends here on a timeout, since without a finished process
    // there is no exit code to judge.
    ASSERT_TRUE(host.waitForFinished(300000));
    const QString log = QString::fromLocal8Bit(host.readAll());
    EXPECT_EQ(host.exitCode(), 0) << log.toStdString();

    const QStringList sent = m_recorder.Attachments();
    ASSERT_EQ(sent.size(), 5) << log.toStdString();
    QStringList names;
    for (const QString& path : sent)
        names.append(QFileInfo(path).fileName());
    // The extra parentheses keep the commas of the braced list from being taken as separate macro
    // arguments.
    EXPECT_EQ(names, (QStringList{"one.jpg", "two.png", "first.avi", "second.avi", "letter.txt"}));
    // Preset 1 is 640x480. Both photos are 4:3 and fill it exactly: 2048x1536 is divided by 3.2
    // and 1024x768 by 1.6.
    EXPECT_EQ(m_recorder.SeenPixelSize(0), QSize(640, 480));
    EXPECT_EQ(QImage(sent[1]).size(), QSize(640, 480));
    EXPECT_EQ(avi_fixtures::VideoCodecTag(sent[2]), "cvid");
    EXPECT_EQ(avi_fixtures::VideoCodecTag(sent[3]), "cvid");
    // Neither option touches a text file, so it is attached from where it lies.
    EXPECT_EQ(sent[4], paths[4]);
    EXPECT_TRUE(LeftBehind().isEmpty()) << LeftBehind().join(' ').toStdString();
    EXPECT_FALSE(log.contains("MODAL") && log.contains("QMessageBox")) << log.toStdString();
}

TEST_F(SendSequenceTest, NoExitOfTheSequenceLeavesAnythingNoVideoWasWrittenInto) {
    // The two failures differ in when they show. NoXdgEmail is noticed before a copy is made,
    // while NoMethod appears when xdg-email is run, after the videos have been compressed.
    enum Mail { HandedOn, NoXdgEmail, NoMethod };
    struct Case {
        const char* what;
        // The defaults describe a plain successful send, so a row names just what differs. The
        // rows use designated initializers, which C++ requires in the order of these members: a
        // new member has to be placed to suit them.
        bool compressor = true;
        bool stopInFirst = false;
        bool divxSecond = false;
        bool truncatedSecond = false;
        Mail mail = HandedOn;
        int box = 0;                    // 0: none
        QStringList notCompressed = {}; // named in the box of files going at their original size
        QStringList stopped = {};       // named there as stopped by the user
        QStringList inOutbox = {};      // copies of a failed hand-off, kept there until they expire
    };
    const QStringList all{"v1.avi", "v2.avi", "v3.avi"};
    const QList<Case> cases = {
        // Known before any copy is made: nothing is compressed for a mail that cannot go.
        {.what = "stopped in the first file, no mail library",
         .stopInFirst = true,
         .mail = NoXdgEmail,
         .box = IDS_MAIL_LIBRARY_MISSING},
        {.what = "stopped in the first file, handed on", .stopInFirst = true, .stopped = all},
        {.what = "no compressor, no mail library",
         .compressor = false,
         .mail = NoXdgEmail,
         .box = IDS_MAIL_LIBRARY_MISSING},
        {.what = "no mail library", .mail = NoXdgEmail, .box = IDS_MAIL_LIBRARY_MISSING},
        // Known only when xdg-email answers: the copies the mail never got go to the outbox;
        // nothing stays in the call's folder.
        {.what = "no compressor, no mail program",
         .compressor = false,
         .mail = NoMethod,
         .box = IDS_MAIL_NO_SEND_ENTRY,
         .notCompressed = all},
        {.what = "compressed, no mail method",
         .mail = NoMethod,
         .box = IDS_MAIL_NO_SEND_ENTRY,
         .inOutbox = all},
        {.what = "second passed through, no mail program",
         .divxSecond = true,
         .mail = NoMethod,
         .box = IDS_MAIL_NO_SEND_ENTRY,
         .inOutbox = {"v1.avi", "v3.avi"}},
        {.what = "second aborted, no mail method",
         .truncatedSecond = true,
         .mail = NoMethod,
         .box = IDS_MAIL_NO_SEND_ENTRY,
         .notCompressed = {"v2.avi"},
         .inOutbox = {"v1.avi", "v3.avi"}},
        {.what = "compressed, handed on", .divxSecond = true, .truncatedSecond = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MailRecorder recorder;
        m_boxes.clear();
        // Holds the override for the rows that want no compressor and drops it at the end of the
        // round, so the next row finds the usual catalogue again.
        std::optional<testing_support::ScopedCatalogueOverride> noCompressor;
        if (!c.compressor)
            noCompressor.emplace(std::make_shared<testing_support::FixedCatalogue>(
                std::vector<platform::media::CompressorEntry>{},
                std::vector<platform::media::CompressorEntry>{}));
        // The names repeat in every round. Fresh clips undo what the previous row did to v2.avi.
        QStringList videos{Clip("v1.avi", {1, true, 2.0, 10}), Clip("v2.avi"), Clip("v3.avi")};
        // Video that is already MPEG-4 under the tag DX50 is passed through: it gets no copy in
        // the outbox and no line in the box.
        if (c.divxSecond) {
            ASSERT_EQ(testing_support::RunProgram("ffmpeg",
                                                  {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                                   "testsrc=size=160x120:rate=10", "-t", "1",
                                                   "-c:v", "mpeg4", "-vtag", "DX50", videos[1]}),
                      0);
        }
        // Comes after the DX50 step so that both can apply to one file. Cutting to 60 percent
        // makes 1000 bytes into 600. A cut clip that has to be compressed is named as not
        // compressed, while in the last row the cut DX50 file passes through without a box.
        if (c.truncatedSecond) {
            QFile file(videos[1]);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.resize(file.size() * 6 / 10));
        }
        if (c.mail == NoXdgEmail)
            recorder.HideXdgEmail();
        else if (c.mail == NoMethod)
            recorder.PutFakeXdgEmailFirst(3);
        // Declared outside the call because StopAt keeps a reference to it. Rows without a stop
        // leave it idle, and stopping it then does nothing.
        QTimer poll;
        Send(videos, {IDC_COMPRESS_VIDEOS},
             c.stopInFirst ? StopAt(poll, platform::FormatResString(IDS_PROGRESS_FILE, 1, 3,
                                                                    QString("v1.avi")))
                           : std::function<void(QWidget*)>{});
        poll.stop();
        QStringList boxes;
        // A row with neither list expects no box about original sizes, not a box holding just the
        // introduction.
        if (!c.notCompressed.isEmpty() || !c.stopped.isEmpty()) {
            QStringList lines{platform::LoadResString(IDS_FULL_SIZE_INTRO)};
            for (const QString& name : c.notCompressed)
                lines.append(platform::FormatResString(IDS_FULL_SIZE_NOT_COMPRESSED,
                                                       m_recorder.WorkDir() + '/' + name));
            for (const QString& name : c.stopped)
                lines.append(platform::FormatResString(IDS_FULL_SIZE_STOPPED,
                                                       m_recorder.WorkDir() + '/' + name));
            boxes.append(lines.join('\n'));
        }
        // The mail failure comes second, since the box about original sizes is shown before the
        // mail program is tried.
        if (c.box)
            boxes.append(platform::LoadResString(c.box));
        EXPECT_EQ(m_boxes, boxes);
        EXPECT_EQ(FilesLeftBehind(recorder), QStringList{});
        QStringList kept;
        // The copies lie in folders below the outbox, so an entry without a slash is one of those
        // folders or another top-level entry and is skipped. After a successful hand-off the
        // outbox is not compared, and kept stays empty.
        for (const QString& entry : mail_testing::EntriesBelow(recorder.PrivateRoot() + "/outbox"))
            if (entry.contains('/') && c.mail != HandedOn)
                kept.append(platform::FileNameOf(entry));
        kept.sort();
        EXPECT_EQ(kept, c.inOutbox);
        // Whatever the outcome, the user's own videos must still have content.
        for (const QString& video : videos)
            EXPECT_GT(QFileInfo(video).size(), 0);
    }
}

TEST_F(SendSequenceTest, AVideoWhoseCopyWouldBeLargerIsSentAsItIs) {
    const QString tight = m_recorder.WorkDir() + "/tight.avi";
    // Quantiser 31 is the coarsest that ffmpeg has for MPEG-4, so the file is already so small
    // that a newly compressed copy would be larger.
    ASSERT_EQ(
        testing_support::RunProgram("ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                               "testsrc2=size=160x120:rate=10:duration=1", "-c:v",
                                               "mpeg4", "-q:v", "31", "-vtag", "XVID", tight}),
        0);
    const QString loose = Clip("loose.avi");
    Send({tight, loose}, {1002});
    const QStringList sent = m_recorder.Attachments();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0], tight);
    EXPECT_NE(sent[1], loose);
    EXPECT_EQ(avi_fixtures::VideoCodecTag(sent[1]), "cvid");
    // The counterpart to the tight clip: this copy was attached because it did come out smaller
    // than its source.
    EXPECT_LT(m_recorder.SeenBytes(1).size(), QFileInfo(loose).size());
    // The right choice, and the user is told of it before the mail program opens.
    const QString box = QStringList{platform::LoadResString(IDS_FULL_SIZE_INTRO),
                                    platform::FormatResString(IDS_FULL_SIZE_LARGER, tight)}
                            .join('\n');
    // Just the tight clip is named. The loose one was compressed and needs no explanation.
    EXPECT_EQ(m_boxes, QStringList{box});
    EXPECT_TRUE(FilesLeftBehind(m_recorder).isEmpty())
        << FilesLeftBehind(m_recorder).join(' ').toStdString();
}

TEST_F(SendSequenceTest, FoldersAndSpecialFilesAreNamedBeforeTheDialogAndTheRestIsSent) {
    const QString photo = Photo("beach.jpg", 1600, 1200);
    // The folder and the pipe carry the suffixes of a photo and a video, so a check by name alone
    // would let them through.
    const QString folder = m_recorder.WorkDir() + "/holiday.jpg";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString pipe = m_recorder.WorkDir() + "/pipe.avi";
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString note = File("note.txt", "see you");
    Send({photo, folder, pipe, "/dev/null", note}, {});
    // Each refused path gets a box of its own, in the order of the list, and the dialog comes
    // after them.
    EXPECT_EQ(m_shown, (QStringList{platform::FormatResString(IDS_NOT_A_FILE, folder),
                                    platform::FormatResString(IDS_NOT_A_FILE, pipe),
                                    platform::FormatResString(IDS_NOT_A_FILE, QString("/dev/null")),
                                    "options dialog"}));
    // With no option ticked the photo too goes by its own path, unresized.
    EXPECT_EQ(m_recorder.Attachments(), (QStringList{photo, note}));
}

TEST_F(SendSequenceTest, WhatChangesWhileTheDialogIsOpenIsNamedBeforeTheHandOff) {
    // Removing the permissions does not stop the superuser from reading, so a run as root alone
    // would leave the refusal of a locked file untested.
    testing_support::AlsoRunUnprivileged(); // the locked file's other branch, under root
    enum Change { Deleted, Folder, Pipe, Locked };
    struct Case {
        const char* what;
        Change change;
        const char* name;
        // These are given to Send as clicks. They decide whether the change is met by the resize,
        // by the compression or just by the hand-off.
        std::vector<int> ticks;
    };
    const Case cases[] = {
        {"a file deleted", Deleted, "letter.txt", {}},
        {"a file replaced by a folder", Folder, "letter.txt", {}},
        {"a file replaced by a pipe", Pipe, "letter.txt", {}},
        {"a file made unreadable", Locked, "letter.txt", {}},
        {"a video deleted before its compression", Deleted, "clip.avi", {1002}},
        {"a photo deleted", Deleted, "gone.jpg", {}},
        {"a photo deleted before its resize", Deleted, "gone.jpg", {1000}},
        {"a photo made unreadable before its resize", Locked, "locked.jpg", {1000}},
        {"a photo replaced by a folder before its resize", Folder, "folder.jpg", {1000}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MailRecorder recorder;
        m_boxes.clear();
        m_shown.clear();
        const QString kept = File("kept.txt", "stays");
        // The running number gives each case a path of its own, such as "2-letter.txt". With a
        // shared name the folder, pipe or locked file left by one case would be in the way of the
        // next.
        const QString name = QString::number(++n) + '-' + QString::fromLatin1(c.name);
        // The suffix decides how the file is made, so a new case needs just a name of the right
        // kind.
        const QString changing = name.endsWith(".avi")   ? Clip(name)
                                 : name.endsWith(".jpg") ? Photo(name, 640, 480)
                                                         : File(name, "changes");
        // A photo with presets to offer keeps the dialog from sending at once. Photos are
        // listed first, as the mail lists them.
        QStringList paths =
            name.endsWith(".jpg") ? QStringList{changing, kept} : QStringList{kept, changing};
        if (!name.endsWith(".avi") && !name.endsWith(".jpg"))
            paths.prepend(Photo("anchor.jpg", 640, 480));
        bool readable = false;
        // By now the dialog has its list and is waiting, so the change falls between the reading
        // of the paths and their use.
        Send(paths, c.ticks, {}, [&](QWidget*) {
            const QByteArray native = QFile::encodeName(changing);
            if (c.change == Locked) {
                ::chmod(native.constData(), 0);
            } else {
                // The old file has to go first, since neither a folder nor a pipe can be made at a
                // name that is taken.
                QFile::remove(changing);
                if (c.change == Folder)
                    QDir().mkdir(changing);
                else if (c.change == Pipe)
                    ::mkfifo(native.constData(), 0600);
            }
            // The superuser reads it all the same.
            readable = ::access(native.constData(), R_OK) == 0 && c.change == Locked;
        });
        // A folder and a pipe share one message: something is there, but it is not a file.
        const int message = c.change == Deleted  ? IDS_FILE_NOT_FOUND
                            : c.change == Locked ? IDS_FILE_UNREADABLE
                                                 : IDS_NOT_A_FILE;
        QStringList expected{"options dialog"};
        // If the locked file could be read after all, there is no box and it is sent like the
        // rest.
        if (!readable)
            expected.append(platform::FormatResString(message, changing));
        EXPECT_EQ(m_shown, expected) << m_shown.join('|').toStdString();
        QStringList mail = paths;
        if (!readable)
            mail.removeAll(changing);
        // Photos go first, other files last; a photo that could still be read goes as its
        // shrunk copy, under its own name.
        QStringList sent = recorder.Attachments();
        // A resized photo is attached from a different path than its source, so both lists are cut
        // down to file names before they are compared. In the other cases the full paths must
        // agree.
        if (std::count(c.ticks.begin(), c.ticks.end(), 1000)) {
            for (QStringList* list : {&sent, &mail})
                for (QString& path : *list)
                    path = platform::FileNameOf(path);
        }
        EXPECT_EQ(sent, mail) << sent.join('|').toStdString();
        EXPECT_TRUE(QFileInfo::exists(kept));
    }
}

TEST_F(SendSequenceTest, AnEmptyOrAbsentPathListShowsNothingAndAnswersOne) {
    QStringList shown;
    // Send cannot pass a null list or a null array, so this test has a watcher of its own. It
    // closes whatever opens, so that a faulty call fails the check below and does not hang.
    testing_support::ModalWatcher watcher([&shown](QWidget* modal) {
        shown.append(modal->objectName());
        if (qobject_cast<QMessageBox*>(modal))
            testing_support::CloseMessageBox(modal);
        else if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
    });
    const char16_t* const none[] = {nullptr};
    const OstrelPathList empty{0, none};
    const OstrelPathList noArray{0, nullptr};
    // The count promises three paths that are not there. The call must look at the array pointer
    // before it trusts the count.
    const OstrelPathList countWithoutArray{3, nullptr};
    EXPECT_EQ(SendPicByEmail(nullptr), 1);
    EXPECT_EQ(SendPicByEmail(&empty), 1);
    EXPECT_EQ(SendPicByEmail(&noArray), 1);
    EXPECT_EQ(SendPicByEmail(&countWithoutArray), 1);
    // Give a window that would have opened the time to be seen.
    testing_support::WaitFor([] { return false; }, 200);
    EXPECT_TRUE(shown.isEmpty()) << shown.join(' ').toStdString();
    EXPECT_FALSE(m_recorder.Ran());
}

// Two ways out that attach nothing: the user cancels, or a list without photos and videos is sent
// at once and finds no mail library.
TEST_F(SendSequenceTest, CancelAndTheAutomaticSendLeaveNothingBehind) {
    struct Case {
        const char* what;
        std::vector<int> clicks;
        bool otherFilesOnly;
    };
    const Case cases[] = {
        {"cancelled with both options ticked", {1000, 1002, 2}, false},
        {"sent at once, no mail library", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MailRecorder recorder;
        const QStringList paths = c.otherFilesOnly
                                      ? QStringList{File("only.txt", "text")}
                                      : QStringList{Photo("p.jpg", 1600, 1200), Clip("c.avi")};
        // Hidden in both cases. In the first the cancel comes before a mail program is needed, so
        // it makes no difference there.
        recorder.HideXdgEmail();
        Send(paths, c.clicks);
        // Not even an empty folder of the call's own.
        EXPECT_TRUE(FilesLeftBehind(recorder).isEmpty())
            << FilesLeftBehind(recorder).join(' ').toStdString();
    }
}

} // namespace

// A phone's photo and video reach the mail program as a JPEG and an MP4 copy named after them;
// the call leaves nothing of them behind but the mail program's references.
TEST_F(SendSequenceTest, APhonesHeicPhotoAndMovVideoGoAsJpegAndMp4Copies) {
    // Detailed, as a camera's picture is, so that its shrunk copy is the smaller.
    const QString heic = m_recorder.WorkDir() + "/IMG_0042.HEIC";
    pixkit_testing::WriteNoise(heic, 1600, 1200);
    const QString mov = m_recorder.WorkDir() + "/IMG_0043.MOV";
    // Motion JPEG with uncompressed sound at high quality makes a bulky source, which gives the
    // MP4 copy room to be the smaller one.
    ASSERT_EQ(
        testing_support::RunProgram("ffmpeg", {"-v", "error", "-f", "lavfi", "-i",
                                               "testsrc2=size=320x240:rate=30:duration=1", "-f",
                                               "lavfi", "-i", "sine=duration=1", "-c:v", "mjpeg",
                                               "-q:v", "2", "-c:a", "pcm_s16le", mov}),
        0);
    Send({heic, mov}, {1000, 1002});
    // No box also means that neither file was sent at its original size for want of a smaller
    // copy.
    EXPECT_TRUE(m_boxes.isEmpty()) << m_boxes.join('\n').toStdString();
    const QStringList sent = m_recorder.Attachments();
    ASSERT_EQ(sent.size(), 2);
    // The copies keep the base name, and the suffix follows the new format: .HEIC becomes .jpg and
    // .MOV becomes .mp4.
    EXPECT_EQ(QFileInfo(sent[0]).fileName(), "IMG_0042.jpg");
    EXPECT_EQ(QFileInfo(sent[1]).fileName(), "IMG_0043.mp4");
    QByteArray loader, codecs;
    // The loader is chosen from the content of the file, so this shows that the attachment is a
    // JPEG and not just named like one.
    testing_support::RunProgram("vipsheader", {"-f", "vips-loader", sent[0]}, &loader);
    EXPECT_EQ(loader.trimmed(), "jpegload");
    testing_support::RunProgram(
        "ffprobe", {"-v", "error", "-show_entries", "stream=codec_name", "-of", "csv=p=0", sent[1]},
        &codecs);
    // ffprobe prints one line per stream in file order, so this fixes the codecs, their order and
    // the absence of a further stream.
    EXPECT_EQ(codecs, "h264\naac\n");
    EXPECT_TRUE(LeftBehind().isEmpty()) << LeftBehind().join(' ').toStdString();
    EXPECT_TRUE(QFileInfo::exists(heic));
    EXPECT_TRUE(QFileInfo::exists(mov));
}
