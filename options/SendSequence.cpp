// The OK action of the options dialog: prepare the copies, end the dialog, hand the mail on.
#include "options/AttachOptionsDlg.h"

#include "options/MessageSizePrediction.h"

#include "platform/ui/WaitCursor.h"

void CAttachOptionsDlg::OnOK() {
    // The sequence runs once per dialog, however often OK reaches it (the progress dialog's
    // modal loop runs inside it).
    if (m_bSendStarted || HasEnded())
        return;
    m_bSendStarted = true;
    // The trials give the cores back to the real work.
    m_pSizePrediction.reset();
    const platform::WaitCursor busy;
    UpdateData(true);
    // Without a mail program nothing can be sent: the user learns it before any copy is made
    // or waited for.
    if (!MailProgramReady()) {
        platform::ResourceDialog::OnOK();
        return;
    }
    if (m_bResizePhotos && m_nPresetIndex >= 0)
        ResizePhotos();
    if (m_bCompressVideos && CompressVideos() == kCompressionStopped) {
        // A stopped batch sends the videos as they are.
        m_bCompressVideos = 0;
        UpdateData(false);
    }
    platform::ResourceDialog::OnOK();
    SendAttachments();
}
