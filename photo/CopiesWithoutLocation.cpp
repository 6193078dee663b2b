// Photos that go at their own size while "Remove location" is on: a copy of each that carries a
// location, with only that removed (pixels, format and name as they are), in the call's folder.
#include "options/AttachOptionsDlg.h"

#include "photo/PhotoLibrary.h"
#include "platform/base/Diagnostics.h"
#include "platform/base/PathText.h"

#include <algorithm>
#include <cstring>

namespace {

// The box names the photo once for its location, however many steps found it kept.
void NameLocationKept(FullSizeFiles& files, const QString& path) {
    const bool named = std::any_of(files.begin(), files.end(), [&](const FullSizeFile& file) {
        return file.strPath == path && file.nReasonId == IDS_FULL_SIZE_LOCATION_KEPT;
    });
    if (!named)
        files.push_back({path, IDS_FULL_SIZE_LOCATION_KEPT});
}

} // namespace

QString CAttachOptionsDlg::PhotoAtItsSize(const PhotoFileInfo& record) {
    if (!m_bRemoveLocation || !record.bHasLocation)
        return record.strPath;
    const QString copy = m_tempFolder.NewCopyPath(platform::FileNameOf(record.strPath));
    if (copy.isEmpty()) {
        qCInfo(platform::LogPhoto)
            << "photo goes with its location, no copy path:" << record.strPath
            << std::strerror(m_tempFolder.LastError());
        NameLocationKept(m_arrFullSize, record.strPath);
        return record.strPath;
    }
    ZQPhotoBasic photo;
    if (photo.Load(LibraryPath(record.strPath)) && photo.SaveWithoutLocation(LibraryPath(copy)))
        return copy;
    qCInfo(platform::LogPhoto) << "photo goes with its location, its copy without it failed:"
                               << record.strPath;
    m_tempFolder.DeleteCopy(copy, {record.strPath});
    NameLocationKept(m_arrFullSize, record.strPath);
    return record.strPath;
}

void CAttachOptionsDlg::CopyPhotosWithoutLocation() {
    for (const PhotoFileInfo& record : m_arrPhotos)
        m_arrUnshrunkPhotos.append(PhotoAtItsSize(record));
}
