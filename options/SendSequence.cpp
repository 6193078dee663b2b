// The OK action of the options dialog: prepare the copies, end the dialog, hand the mail on.
#include "options/AttachOptionsDlg.h"

#include "options/MessageSizePrediction.h"
#include "platform/mapi/Outbox.h"
#include "platform/ui/WaitCursor.h"

// The copies need about the estimate for the photos and at most the sources' size for the
// videos; when the temporary folder lacks that, the outbox's oldest entries that no mail program
// can still need go first.
void CAttachOptionsDlg::MakeRoomForCopies() {
    int64_t needed = 0;
    if (m_bResizePhotos && m_nPresetIndex >= 0) {
        needed += m_nEstimatedSize;
    } else if (m_bRemoveLocation) {
        for (const PhotoFileInfo& photo : m_arrPhotos)
            needed += photo.bHasLocation ? static_cast<uint32_t>(photo.nSize) : 0;
    }
    if (m_bCompressVideos) {
        for (const VideoFileInfo& video : m_arrVideos)
            needed += video.nSize;
    }
    if (needed > 0)
        platform::mapi::MakeRoomInOutbox(needed);
}

void CAttachOptionsDlg::OnOK() {
    // The sequence runs once per dialog, however often OK reaches it (the progress dialog's
    // modal loop runs inside it).
    if (m_bSendStarted || HasEnded())
        return;
    m_bSendStarted = true;
    UpdateData(true);
    // The choices the user sent with are those of the next send.
    if (GetWindow()->isVisible())
        KeepChoices();
    // Without a mail program nothing can be sent: the user learns it before any copy is made
    // or waited for. A dialog the user sees stays open with the choices made, to send once a
    // mail program is set up, or to cancel.
    if (!MailProgramReady()) {
        m_bSendStarted = false;
        if (!GetWindow()->isVisible())
            platform::ResourceDialog::OnOK();
        return;
    }
    // The trials give the cores back to the real work; the copies they made for these very
    // choices are the photo step's to take.
    EndSizePrediction();
    const platform::WaitCursor busy;
    MakeRoomForCopies();
    if (m_bResizePhotos && m_nPresetIndex >= 0)
        ResizePhotos();
    else if (m_bRemoveLocation)
        CopyPhotosWithoutLocation();
    // Photos that go unshrunk leave the trials' copies unused: they go before the hand-off.
    DeleteTrialCopies();
    if (m_bCompressVideos && CompressVideos() == kCompressionStopped) {
        // A stopped batch sends the videos as they are.
        m_bCompressVideos = 0;
        UpdateData(false);
    }
    platform::ResourceDialog::OnOK();
    SendAttachments();
}
