// Size planning: the size each photo is shrunk to for the selected preset, the copies the photos
// get, and the estimate of what the shrunk photos will weigh.
#include "common/FormatFileSize.h"
#include "options/AttachOptionsDlg.h"
#include "photo/FitIntoBox.h"
#include "photo/PhotoCopy.h"
#include "photo/PhotoLibrary.h"
#include "platform/ui/ResourceContext.h"

#include <QLabel>

namespace {

constexpr double kBytesPerPixel = 0.8;

} // namespace

void CAttachOptionsDlg::PlanPhotoSizes() {
    if (m_nPresetIndex < 0)
        return;
    const int nBoxWidth = m_nPresetWidths[m_nPresetIndex];
    const int nBoxHeight = m_nPresetHeights[m_nPresetIndex];

    int64_t nPixels = 0;
    {
        ZQPhotoBasic photo;
        for (PhotoFileInfo& record : m_arrPhotos) {
            // A photo that no longer loads keeps its former target and adds nothing.
            if (!photo.Load(LibraryPath(record.strPath)))
                continue;
            const PhotoSize target =
                FitIntoBox(record.nWidth, record.nHeight, nBoxWidth, nBoxHeight);
            record.nTargetWidth = target.nWidth;
            record.nTargetHeight = target.nHeight;
            nPixels += int64_t{target.nWidth} * int64_t{target.nHeight};
            photo.UnLoad();
        }
    }

    m_nPixelRuleEstimate = static_cast<int64_t>(static_cast<double>(nPixels) * kBytesPerPixel);
    UpdatePhotoEstimate();
}

std::vector<PhotoCopy> CAttachOptionsDlg::DescribePhotoCopies(int preset) const {
    QStringList sources;
    for (const PhotoFileInfo& record : m_arrPhotos)
        sources.append(record.strPath);
    const QStringList names = PhotoCopyFileNames(sources);
    const bool inBox = preset >= 0 && preset < m_nPresetCount;
    std::vector<PhotoCopy> copies;
    copies.reserve(m_arrPhotos.size());
    for (std::size_t i = 0; i < m_arrPhotos.size(); ++i) {
        const PhotoFileInfo& record = m_arrPhotos[i];
        const PhotoSize target = inBox
                                     ? FitIntoBox(record.nWidth, record.nHeight,
                                                  m_nPresetWidths[preset], m_nPresetHeights[preset])
                                     : PhotoSize{record.nTargetWidth, record.nTargetHeight};
        copies.push_back(DescribePhotoCopy(names[static_cast<qsizetype>(i)], target.nWidth,
                                           target.nHeight, m_bRemoveLocation != 0));
    }
    return copies;
}

void CAttachOptionsDlg::UpdatePhotoEstimate() {
    if (m_nPresetIndex < 0)
        return;
    // The trials' total replaces the rule only once every photo's trial is in: a sum of some
    // trials and some pixels would swing as they arrive.
    std::optional<int64_t> total = 0;
    for (std::size_t i = 0; i < m_arrPhotos.size() && total; ++i) {
        const std::optional<int64_t> bytes = PredictedPhotoBytes(i);
        total = bytes ? std::optional<int64_t>(*total + *bytes) : std::nullopt;
    }
    m_nEstimatedSize = total && !m_arrPhotos.empty() ? *total : m_nPixelRuleEstimate;
    QString size;
    FormatFileSize(m_nEstimatedSize, size);
    m_strEstimatedSize = platform::LoadResString(IDS_ESTIMATED_SIZE) + size;
    if (auto* label = GetItem<QLabel>(IDC_ESTIMATED_SIZE))
        label->setText(m_strEstimatedSize);
}
