// The size of the whole message in the options dialog: every attachment as it will go for the
// choices made (shrunk photos and compressed videos as their trials predict them), counted as
// the mail service counts it, and whether that is over the user's limit.
#include "options/AttachOptionsDlg.h"

#include "common/FormatFileSize.h"
#include "mail/MailSizeLimit.h"
#include "mail/MessageSize.h"
#include "options/MessageSizePrediction.h"
#include "photo/PhotoCopy.h"
#include "photo/PhotoLibrary.h"
#include "photo/TrialShrink.h"
#include "platform/base/Diagnostics.h"
#include "platform/ui/ResourceContext.h"

#include <QLabel>

// The predictor gets no photos when no preset is offered, as there is then no size to shrink them
// to; the videos are handed over in either case. Both lists keep the dialog's order, because
// results are later asked for by index into m_arrPhotos and m_arrVideos.
void CAttachOptionsDlg::StartSizePrediction() {
    m_nMailSizeLimit = MailSizeLimit();
    std::vector<MessageSizePrediction::Photo> photos;
    if (m_nPresetCount > 0) {
        for (const PhotoFileInfo& record : m_arrPhotos)
            photos.push_back({record.strPath, record.nWidth, record.nHeight});
    }
    std::vector<std::pair<QString, int64_t>> videos;
    for (const VideoFileInfo& video : m_arrVideos)
        videos.emplace_back(video.strPath, video.nSize);
    // The trials write their copies into this call's own folder, where the send looks for them.
    const auto reserve = [this](const PhotoCopy& copy) {
        return m_tempFolder.NewCopyPath(copy.strFileName);
    };
    // Copied into the callback by value, so each discard passes DeleteCopy the same source paths
    // without rebuilding the list.
    QStringList sources;
    for (const PhotoFileInfo& record : m_arrPhotos)
        sources.append(record.strPath);
    const auto discard = [this, sources](const QStringList& paths) {
        for (const QString& path : paths)
            m_tempFolder.DeleteCopy(path, sources);
    };
    // The callbacks hold this, and the predictor discards leftover paths even while being
    // destroyed, so it must be gone before m_tempFolder and the other members they use.
    m_pSizePrediction = std::make_unique<MessageSizePrediction>(
        std::move(photos), std::move(videos), reserve, discard, [this] {
            UpdatePhotoEstimate();
            UpdateMessageSize();
        });
    ChooseTrialCopies();
}

void CAttachOptionsDlg::ChooseTrialCopies() {
    if (!m_pSizePrediction || m_arrPhotos.empty() || m_nPresetIndex < 0 ||
        m_nPresetIndex >= m_nPresetCount)
        return;
    m_pSizePrediction->Choose(m_nPresetIndex, m_bRemoveLocation != 0,
                              DescribePhotoCopies(m_nPresetIndex));
}

void CAttachOptionsDlg::EndSizePrediction() {
    if (!m_pSizePrediction)
        return;
    // Paths from an earlier Finish go first, since the assignment below would overwrite the list
    // that names them. A second call finds no predictor and returns above, leaving m_trialCopies
    // as it is.
    DeleteTrialCopies();
    m_trialCopies = m_pSizePrediction->Finish();
    m_pSizePrediction.reset();
}

void CAttachOptionsDlg::DeleteTrialCopies() {
    QStringList sources;
    for (const PhotoFileInfo& record : m_arrPhotos)
        sources.append(record.strPath);
    for (const TrialCopy& trial : m_trialCopies) {
        if (!trial.strPath.isEmpty())
            m_tempFolder.DeleteCopy(trial.strPath, sources);
    }
    m_trialCopies.clear();
}

// Empty means the copy is still being worked out, or there is no predictor or valid preset to ask
// about; otherwise these are the bytes that will go. With a source of 400,000 bytes, a copy of
// 300,000 gives 300,000, while one of 500,000 or a failed one (-1) gives 400,000.
std::optional<int64_t> CAttachOptionsDlg::PredictedPhotoBytes(std::size_t i) const {
    if (!m_pSizePrediction || i >= m_arrPhotos.size() || m_nPresetIndex < 0 ||
        m_nPresetIndex >= m_nPresetCount)
        return std::nullopt;
    const std::optional<int64_t> copy =
        m_pSizePrediction->PhotoBytes(i, m_nPresetIndex, m_bRemoveLocation != 0);
    if (!copy)
        return std::nullopt;
    const int64_t fileBytes = QueryFileSize(m_arrPhotos[i].strPath);
    // A photo whose copy cannot be made, or would be no smaller, goes as it is.
    return *copy < 0 || CopyGivesWayToSource(*copy, fileBytes) ? fileBytes : *copy;
}

void CAttachOptionsDlg::UpdateMessageSize() {
    std::vector<int64_t> sizes;
    bool known = true;
    const bool resizing = m_bResizePhotos && m_nPresetIndex >= 0 && m_nPresetIndex < m_nPresetCount;
    for (std::size_t i = 0; i < m_arrPhotos.size(); ++i) {
        const int64_t fileBytes = QueryFileSize(m_arrPhotos[i].strPath);
        if (!resizing) {
            sizes.push_back(fileBytes);
            continue;
        }
        const std::optional<int64_t> bytes = PredictedPhotoBytes(i);
        // A pending copy is counted at its source's size, so sizes still has an entry for the
        // photo, but the total is marked unknown.
        if (!bytes)
            known = false;
        sizes.push_back(bytes.value_or(fileBytes));
    }
    for (std::size_t i = 0; i < m_arrVideos.size(); ++i) {
        if (!m_bCompressVideos) {
            sizes.push_back(m_arrVideos[i].nSize);
            continue;
        }
        const std::optional<int64_t> copy =
            m_pSizePrediction ? m_pSizePrediction->VideoBytes(i) : std::nullopt;
        if (!copy)
            known = false;
        // A video whose trial failed (-1) counts at its own size and leaves the total known; only
        // an empty result means it is pending.
        sizes.push_back(copy && *copy >= 0 ? *copy : m_arrVideos[i].nSize);
    }
    for (const OtherFileInfo& other : m_arrOthers)
        sizes.push_back(QueryFileSize(other.strPath));

    m_nMessageSize = EncodedMessageSize(sizes);
    m_bMessageSizeKnown = known;
    // Pending is tested first, so a total that counts unfinished copies at their sources' sizes is
    // never compared with the limit. A limit of zero or less is not applied, and a message exactly
    // at the limit is not over it.
    if (!known)
        m_strMessageSize = platform::LoadResString(IDS_MESSAGE_SIZE_PENDING);
    else if (m_nMailSizeLimit > 0 && m_nMessageSize > m_nMailSizeLimit)
        m_strMessageSize = platform::FormatResString(
            IDS_MESSAGE_OVER_LIMIT, FileSizeText(m_nMessageSize), FileSizeText(m_nMailSizeLimit));
    else
        m_strMessageSize =
            platform::FormatResString(IDS_MESSAGE_SIZE, FileSizeText(m_nMessageSize));
    if (auto* label = GetItem<QLabel>(IDC_MESSAGE_SIZE))
        label->setText(m_strMessageSize);
}
