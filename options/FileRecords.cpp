// The attachment records, built once by the options dialog's constructor.
#include "options/AttachOptionsDlg.h"
#include "photo/PhotoLibrary.h"
#include "platform/base/Diagnostics.h"
#include "platform/base/FileStatus.h"
#include "platform/base/PathText.h"

#include <QDir>

namespace {

// The file-status query: whether something exists at the path, and its absolute form.
bool QueryFileStatus(const QString& path, QString& absolutePath) {
    if (platform::QueryAttachable(path) == platform::FileStatus::Missing)
        return false;
    absolutePath = QDir::cleanPath(platform::AbsolutePathOf(path));
    return true;
}

// Wraps instead of clamping: 3 GiB (3221225472) comes out as -1073741824, so sums are built from
// the 64-bit size, not from a record's.
int32_t Low32(int64_t nSize) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(nSize)));
}

} // namespace

void CAttachOptionsDlg::AddPhotoFiles(const QStringList& paths) {
    for (const QString& path : paths) {
        QString absolutePath;
        if (!QueryFileStatus(path, absolutePath))
            continue;
        // A photo the imaging library cannot read still goes, as it is: the user chose it. Its
        // record has no resolution, so it fills no preset, and the photo step names it.
        int nWidth = 0;
        int nHeight = 0;
        bool bHasLocation = false;
        {
            ZQPhotoBasic photo;
            if (photo.Load(LibraryPath(absolutePath))) {
                photo.GetImageResolution(nWidth, nHeight);
                bHasLocation = photo.HasLocation() != 0;
            } else {
                qCInfo(platform::LogPhoto) << "photo listed without a resolution, it cannot be read"
                                           << "as a picture:" << absolutePath;
            }
            photo.UnLoad();
        }
        const int64_t nSize = QueryFileSize(absolutePath);
        m_arrPhotos.push_back({absolutePath, Low32(nSize), nWidth, nHeight, 0, 0, bHasLocation});
        m_nTotalSize += nSize;
    }
}

void CAttachOptionsDlg::AddVideoFiles(const QStringList& paths) {
    for (const QString& path : paths) {
        QString absolutePath;
        if (!QueryFileStatus(path, absolutePath))
            continue;
        const int64_t nSize = QueryFileSize(absolutePath);
        m_arrVideos.push_back({absolutePath, nSize});
        m_nTotalSize += nSize;
    }
}

void CAttachOptionsDlg::AddOtherFiles(const QStringList& paths) {
    for (const QString& path : paths) {
        QString absolutePath;
        if (!QueryFileStatus(path, absolutePath))
            continue;
        const int64_t nSize = QueryFileSize(absolutePath);
        m_nTotalSize += nSize;
        // The caller's own path is kept here; the absolute one serves just to ask for the size.
        m_arrOthers.push_back({path, Low32(nSize)});
    }
}
