/*
 * Drives one send through the modal options dialog and gathers what it showed and what was mailed.
 * A watcher callback makes the choices, reads the settled sizes and presses OK while DoModal
 * blocks; the recorder is read only after that. The two text helpers build the strings that tests
 * compare with the labels.
 */
#include "tests/messagesize/DialogSend.h"

#include "common/FormatFileSize.h"
#include "options/AttachOptionsDlg.h"
#include "platform/ui/ResourceContext.h"
#include "tests/support/TestSupport.h"

#include <QComboBox>
#include <QLabel>

namespace message_size_testing {

using testing_support::ClickControl;

QString MessageSizeLine(int64_t bytes) {
    QString text;
    FormatFileSize(bytes, text);
    return platform::FormatResString(IDS_MESSAGE_SIZE, text);
}

QString EstimateText(int64_t bytes) {
    QString text;
    FormatFileSize(bytes, text);
    return platform::LoadResString(IDS_ESTIMATED_SIZE) + text;
}

DialogSend SendThroughDialog(const mail_testing::MailRecorder& recorder, const QStringList& photos,
                             const QStringList& videos, const QStringList& others,
                             const Choice& choice, int settleMs) {
    DialogSend result;
    // Counted first because a recorder may serve several sends: with 3 messages before, only a
    // total of 4 afterwards fills sent, while 3 or 5 leaves it empty.
    const qsizetype before = recorder.Messages().size();
    // The dialog takes a pointer to a mutable list, so it gets a copy of the const argument.
    QStringList otherFiles = others;
    CAttachOptionsDlg dlg(photos, videos, &otherFiles, nullptr);
    testing_support::ModalWatcher watcher([&](QWidget* modal) {
        if (modal != dlg.GetWindow()) {
            // The progress dialog runs by itself; a message box is noted and closed.
            if (!testing_support::MessageBoxText(modal).isEmpty()) {
                result.boxes.append(testing_support::MessageBoxText(modal));
                testing_support::CloseMessageBox(modal);
            }
            return;
        }
        testing_support::SetCheck(modal, IDC_RESIZE_PHOTOS, choice.preset >= 0);
        if (choice.preset >= 0) {
            auto* presets = qobject_cast<QComboBox*>(platform::FindControl(modal, IDC_PRESETS));
            presets->setCurrentIndex(choice.preset);
            // Qt emits activated only for a user's pick, not for setCurrentIndex, so it is raised
            // by hand.
            emit presets->activated(choice.preset);
        }
        testing_support::SetCheck(modal, IDC_COMPRESS_VIDEOS, choice.compress);
        // On a timeout the sizes stay -1 and the texts empty, yet OK is still pressed below so
        // that the dialog can close.
        if (testing_support::WaitFor([&] { return dlg.m_bMessageSizeKnown; }, settleMs)) {
            result.predicted = dlg.m_nMessageSize;
            if (auto* line = qobject_cast<QLabel*>(platform::FindControl(modal, IDC_MESSAGE_SIZE)))
                result.shown = line->text();
            result.estimate = dlg.m_nEstimatedSize;
            if (auto* text =
                    qobject_cast<QLabel*>(platform::FindControl(modal, IDC_ESTIMATED_SIZE)))
                result.estimateText = text->text();
            result.pixelRuleEstimate = dlg.m_nPixelRuleEstimate;
        }
        ClickControl(modal, platform::IDOK);
    });
    dlg.DoModal();
    const QList<mail_testing::RecordedMessage> messages = recorder.Messages();
    if (messages.size() == before + 1)
        result.sent = messages.back();
    return result;
}

} // namespace message_size_testing
