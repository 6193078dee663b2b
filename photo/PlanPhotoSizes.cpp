// Size planning: the size each photo is shrunk to for the selected preset, and the estimate of
// what the shrunk photos will weigh.
#include "options/AttachOptionsDlg.h"
#include "options/FormatFileSize.h"
#include "photo/FitIntoBox.h"
#include "photo/PhotoLibrary.h"
#include "platform/ui/ResourceContext.h"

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

    m_nEstimatedSize = static_cast<int64_t>(static_cast<double>(nPixels) * kBytesPerPixel);
    QString size;
    FormatFileSize(m_nEstimatedSize, size);
    m_strEstimatedSize = platform::LoadResString(IDS_ESTIMATED_SIZE) + size;
}
