// The mail hand-off: attaches the photos, the videos and the other files to a new message in the
// user's mail program, reports a failure, and deletes the call's temporary copies.
#include "options/AttachOptionsDlg.h"

#include "common/AttachableFile.h"
#include "common/FullSizeFiles.h"
#include "common/ModuleMessage.h"
#include "mail/ChooseMessages.h"
#include "platform/base/Diagnostics.h"
#include "platform/base/PathText.h"
#include "platform/base/TempFolder.h"
#include "platform/mapi/MapiSendMail.h"
#include "platform/mapi/Outbox.h"
#include "platform/ui/ResourceContext.h"
#include "resources/ResourceIds.h"

bool CAttachOptionsDlg::MailProgramReady() {
    using platform::mapi::SendMailResult;
    switch (platform::mapi::CheckMailProgram()) {
    case SendMailResult::LibraryMissing:
        ShowModuleMessage(GetWindow(), platform::LoadResString(IDS_MAIL_LIBRARY_MISSING));
        return false;
    case SendMailResult::NoSendEntry:
        ShowModuleMessage(GetWindow(), platform::LoadResString(IDS_MAIL_NO_SEND_ENTRY));
        return false;
    case SendMailResult::Failure:
    case SendMailResult::Success:
        break;
    }
    return true;
}

// Nothing was handed on, so the copies made for this mail are kept where they expire: in the
// outbox, with its keep time. The call's own folder holds nothing once the call is over.
void CAttachOptionsDlg::KeepCopiesInOutbox() {
    platform::mapi::Outbox outbox(platform::PrivateTempRoot());
    int kept = 0;
    for (const QStringList* copies :
         {&m_arrResizedPhotos, &m_arrUnshrunkPhotos, &m_arrCompressedVideos}) {
        for (const QString& copy : *copies) {
            if (m_tempFolder.Owns(copy) &&
                !outbox.AddReference(copy, platform::FileNameOf(copy)).isEmpty())
                ++kept;
        }
    }
    qCInfo(platform::LogMail) << "hand-off failed:" << kept
                              << "copies kept in the outbox until they expire";
}

void CAttachOptionsDlg::SendAttachments() {
    QStringList attachments;
    if (m_bResizePhotos && m_nPresetIndex != -1) {
        attachments += m_arrResizedPhotos;
    } else if (!m_arrUnshrunkPhotos.isEmpty()) {
        attachments += m_arrUnshrunkPhotos;
    } else {
        for (const PhotoFileInfo& photo : m_arrPhotos)
            attachments.append(photo.strPath);
    }
    if (m_bCompressVideos) {
        attachments += m_arrCompressedVideos;
    } else {
        for (const VideoFileInfo& video : m_arrVideos)
            attachments.append(video.strPath);
    }
    if (m_pOtherPaths)
        attachments += *m_pOtherPaths;
    // What went or turned into something else while the dialog was open is named and left out;
    // the rest of the mail goes.
    attachments.removeIf(
        [this](const QString& path) { return !CheckAttachable(path, GetWindow()); });

    // Before the mail program opens, the user learns which files go at their original size
    // although they chose otherwise, and why.
    ShowFullSizeFiles(GetWindow(), m_arrFullSize);

    // Over the user's mail size limit the user may have the attachments go as several messages,
    // each numbered in its subject; everything else of the hand-off is the same for each.
    const std::vector<QStringList> messages = ChooseMessages(attachments, GetWindow());
    using platform::mapi::SendMailResult;
    const int count = static_cast<int>(messages.size());
    bool handOffImpossible = false;
    for (int i = 0; i < count && !handOffImpossible; ++i) {
        const QString subject =
            count > 1 ? platform::FormatResString(IDS_MAIL_PART_SUBJECT, i + 1, count) : QString();
        QStringList notAttached;
        const SendMailResult result =
            platform::mapi::SendMail(messages[static_cast<std::size_t>(i)], subject, &notAttached);
        // The user learns of every file the message lacks.
        if (result == SendMailResult::Success) {
            for (const QString& path : std::as_const(notAttached))
                ShowModuleMessage(
                    GetWindow(),
                    platform::FormatResString(IDS_MAIL_NOT_ATTACHED, platform::ReadableName(path)));
        }
        switch (result) {
        case SendMailResult::LibraryMissing:
            ShowModuleMessage(GetWindow(), platform::LoadResString(IDS_MAIL_LIBRARY_MISSING));
            handOffImpossible = true;
            break;
        case SendMailResult::NoSendEntry:
            ShowModuleMessage(GetWindow(), platform::LoadResString(IDS_MAIL_NO_SEND_ENTRY));
            handOffImpossible = true;
            break;
        case SendMailResult::Failure:
            ShowModuleMessage(GetWindow(), platform::LoadResString(IDS_MAIL_SEND_FAILED));
            break;
        case SendMailResult::Success:
            break;
        }
    }
    // Nothing more can be handed on: the copies wait in the outbox, where they expire.
    if (handOffImpossible)
        KeepCopiesInOutbox();

    // Only this call's own copies are deleted; a video passed through unchanged is listed under
    // its source's path, and a source is never deleted.
    QStringList sources;
    for (const PhotoFileInfo& photo : m_arrPhotos)
        sources.append(photo.strPath);
    for (const VideoFileInfo& video : m_arrVideos)
        sources.append(video.strPath);
    for (const QString& copy : std::as_const(m_arrCompressedVideos))
        m_tempFolder.DeleteCopy(copy, sources);
    for (const QString& copy : std::as_const(m_arrResizedPhotos))
        m_tempFolder.DeleteCopy(copy, sources);
    for (const QString& copy : std::as_const(m_arrUnshrunkPhotos))
        m_tempFolder.DeleteCopy(copy, sources);
}
