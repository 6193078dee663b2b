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
#include "platform/base/Diagnostics.h"
#include "platform/ui/ResourceContext.h"

#include <QLabel>

void CAttachOptionsDlg::StartSizePrediction() {
    m_nMailSizeLimit = MailSizeLimit();
    std::vector<MessageSizePrediction::Photo> photos;
    if (m_nPresetCount > 0) {
        for (const PhotoFileInfo& record : m_arrPhotos)
            photos.push_back({record.strPath, record.nWidth, record.nHeight, {}});
        for (int preset = 0; preset < m_nPresetCount; ++preset) {
            std::vector<PhotoCopy> copies = DescribePhotoCopies(preset);
            for (std::size_t i = 0; i < photos.size(); ++i)
                photos[i].copies.push_back(std::move(copies[i]));
        }
    }
    std::vector<std::pair<QString, int64_t>> videos;
    for (const VideoFileInfo& video : m_arrVideos)
        videos.emplace_back(video.strPath, video.nSize);
    m_pSizePrediction =
        std::make_unique<MessageSizePrediction>(std::move(photos), std::move(videos), [this] {
            UpdatePhotoEstimate();
            UpdateMessageSize();
        });
}

std::optional<int64_t> CAttachOptionsDlg::PredictedPhotoBytes(std::size_t i) const {
    if (!m_pSizePrediction || i >= m_arrPhotos.size() || m_nPresetIndex < 0 ||
        m_nPresetIndex >= m_nPresetCount)
        return std::nullopt;
    const std::optional<int64_t> copy = m_pSizePrediction->PhotoBytes(i, m_nPresetIndex);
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
        sizes.push_back(copy && *copy >= 0 ? *copy : m_arrVideos[i].nSize);
    }
    for (const OtherFileInfo& other : m_arrOthers)
        sizes.push_back(QueryFileSize(other.strPath));

    m_nMessageSize = EncodedMessageSize(sizes);
    m_bMessageSizeKnown = known;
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
