// The copies the options dialog's trials write while it is open: the send takes them at OK when
// the choice and the photo are as they were, and they are then byte for byte what a fresh
// resize writes, for every kind of photo; a photo changed since, or a choice left, gets a fresh
// copy, and nothing a trial wrote is left behind.
#include "options/AttachOptionsDlg.h"
#include "options/MessageSizePrediction.h"
#include "platform/ui/ResourceContext.h"
#include "tests/mail/MailRecorder.h"
#include "tests/mail/ScopedMailLimit.h"
#include "tests/pixkit/TestPictures.h"
#include "tests/support/CapturedLogLines.h"
#include "tests/support/TestSupport.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <functional>
#include <gtest/gtest.h>

using mail_testing::MailRecorder;
using mail_testing::ScopedMailLimit;
using testing_support::CapturedLogLines;

namespace {

// 1024 X 768: a box every photo below is larger than.
constexpr int kPreset = 2;
constexpr char kTaken[] = "photo's copy made while the dialog was open is taken";

// Until every trial of the choice made is over.
bool WaitForCopies(const CAttachOptionsDlg& dlg) {
    return testing_support::WaitFor(
        [&] {
            return dlg.m_bMessageSizeKnown && dlg.m_pSizePrediction &&
                   dlg.m_pSizePrediction->ChosenCopiesMade();
        },
        60000);
}

struct Sent {
    QList<QByteArray> bytes;     // of every attachment, in order
    int taken = 0;               // copies the photo step took from the trials
    QStringList leftAfterTrials; // what the call's folder held once the trials were in
};

// One send through the dialog, shrinking into the preset. With waitForTrials the dialog stays
// open until every trial is in (and then runs between, on the dialog's thread); without, OK is
// pressed at once, before any trial starts.
Sent Send(const MailRecorder& recorder, const QStringList& photos, bool waitForTrials,
          const std::function<void(CAttachOptionsDlg&, QWidget*)>& between = {}) {
    Sent sent;
    const qsizetype before = recorder.Messages().size();
    CAttachOptionsDlg dlg(photos, {}, nullptr, nullptr);
    QLoggingCategory::setFilterRules(QStringLiteral("ostrel.photo.info=true"));
    CapturedLogLines captured;
    testing_support::ModalWatcher watcher([&](QWidget* modal) {
        if (modal != dlg.GetWindow())
            return;
        testing_support::SetCheck(modal, IDC_RESIZE_PHOTOS, true);
        testing_support::SetCheck(modal, IDC_REMOVE_LOCATION, true);
        auto* presets = qobject_cast<QComboBox*>(platform::FindControl(modal, IDC_PRESETS));
        presets->setCurrentIndex(kPreset);
        emit presets->activated(kPreset);
        if (waitForTrials) {
            EXPECT_TRUE(WaitForCopies(dlg));
            sent.leftAfterTrials = testing_support::FilesUnder(dlg.m_tempFolder.Folder());
            if (between)
                between(dlg, modal);
        }
        testing_support::ClickControl(modal, platform::IDOK);
    });
    dlg.DoModal();
    QLoggingCategory::setFilterRules(QString());
    for (const QString& line : captured.Of(QStringLiteral("ostrel.photo")))
        sent.taken += line.contains(QLatin1String(kTaken)) ? 1 : 0;
    EXPECT_EQ(recorder.Messages().size(), before + 1);
    for (int i = 0; i < recorder.Attachments().size(); ++i)
        sent.bytes.append(recorder.SeenBytes(i));
    EXPECT_TRUE(testing_support::FilesUnder(dlg.m_tempFolder.Folder()).isEmpty());
    return sent;
}

} // namespace

TEST(TrialCopiesTest, TheSendTakesTheTrialsCopiesAndTheyAreAFreshResizesBytesForEveryKind) {
    MailRecorder recorder;
    const ScopedMailLimit noLimit("0");
    const QString dir = recorder.WorkDir();
    QStringList photos;
    int variant = 0;
    for (const char* kind : {".jpg", ".png", ".tif", ".bmp", ".heic", ".avif", ".webp"}) {
        photos.append(dir + "/scene" + kind);
        pixkit_testing::WriteCameraPhoto(photos.back(), 1600, 1200, variant++);
    }
    photos.append(dir + "/turned.jpg");
    pixkit_testing::WriteTurnedJpeg(photos.back(), 1600, 1200);
    photos.append(dir + "/located.jpg");
    pixkit_testing::WritePictureWithLocation(photos.back(), 1600, 1200, "2024:05:01 10:00:00");

    const Sent fromTrials = Send(recorder, photos, true);
    EXPECT_EQ(fromTrials.taken, photos.size());
    EXPECT_EQ(fromTrials.leftAfterTrials.size(), photos.size());
    const Sent fresh = Send(recorder, photos, false);
    EXPECT_EQ(fresh.taken, 0);
    ASSERT_EQ(fromTrials.bytes.size(), photos.size());
    ASSERT_EQ(fresh.bytes.size(), photos.size());
    for (qsizetype i = 0; i < photos.size(); ++i) {
        ASSERT_FALSE(fresh.bytes[i].isEmpty()) << photos[i].toStdString();
        EXPECT_EQ(fromTrials.bytes[i], fresh.bytes[i]) << photos[i].toStdString();
        EXPECT_LT(fresh.bytes[i].size(), QFileInfo(photos[i]).size()) << photos[i].toStdString();
    }
}

TEST(TrialCopiesTest, APhotoChangedSinceItsTrialOrAChoiceLeftGetsAFreshCopy) {
    MailRecorder recorder;
    const ScopedMailLimit noLimit("0");
    const QString dir = recorder.WorkDir();
    const QStringList photos = {dir + "/changed.jpg", dir + "/kept.jpg", dir + "/located.jpg"};
    pixkit_testing::WriteCameraPhoto(photos[0], 1600, 1200, 0);
    pixkit_testing::WriteCameraPhoto(photos[1], 1600, 1200, 1);
    pixkit_testing::WritePictureWithLocation(photos[2], 1600, 1200, "2024:05:01 10:00:00");

    // Once the trials are in, the location choice goes there and back: the copies of the
    // choice left are deleted and made again for the choice come back to. Then the first
    // photo is written anew (same size, other pixels), just before OK.
    const auto change = [&](CAttachOptionsDlg& dlg, QWidget* modal) {
        testing_support::ClickControl(modal, IDC_REMOVE_LOCATION);
        EXPECT_TRUE(WaitForCopies(dlg));
        EXPECT_EQ(testing_support::FilesUnder(dlg.m_tempFolder.Folder()).size(), photos.size());
        testing_support::ClickControl(modal, IDC_REMOVE_LOCATION);
        EXPECT_TRUE(WaitForCopies(dlg));
        EXPECT_EQ(testing_support::FilesUnder(dlg.m_tempFolder.Folder()).size(), photos.size());
        pixkit_testing::WriteCameraPhoto(photos[0], 1600, 1200, 3);
    };
    const Sent sent = Send(recorder, photos, true, change);
    // The changed photo is shrunk afresh; the others' copies are taken.
    EXPECT_EQ(sent.taken, 2);
    EXPECT_EQ(sent.leftAfterTrials.size(), photos.size());
    const Sent fresh = Send(recorder, photos, false);
    ASSERT_EQ(sent.bytes.size(), photos.size());
    ASSERT_EQ(fresh.bytes.size(), photos.size());
    for (qsizetype i = 0; i < photos.size(); ++i) {
        ASSERT_FALSE(fresh.bytes[i].isEmpty()) << photos[i].toStdString();
        EXPECT_EQ(sent.bytes[i], fresh.bytes[i]) << photos[i].toStdString();
    }
    // The location is gone from the copy that went, as chosen.
    EXPECT_FALSE(sent.bytes[2].contains("GPS"));
}
