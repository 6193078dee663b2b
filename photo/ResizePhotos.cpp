// The photo step of the send sequence: a shrunk copy of each photo at its planned target size.
#include "options/AttachOptionsDlg.h"

#include "photo/PhotoLibrary.h"
#include "platform/base/PathText.h"

void CAttachOptionsDlg::ResizePhotos() {
    ZQPhotoBasic photo;
    for (const PhotoFileInfo& record : m_arrPhotos) {
        if (!photo.Load(LibraryPath(record.strPath)))
            continue;
        if (!photo.Resize(record.nTargetWidth, record.nTargetHeight, QUALITY_HIGH, 1, 0))
            continue;
        // A fresh path in this call's own folder: never a source, never another copy. Empty
        // when the private folder cannot be trusted, and then nothing is written.
        const QString copy = m_tempFolder.NewCopyPath(platform::FileNameOf(record.strPath));
        if (copy.isEmpty())
            continue;
        m_arrResizedPhotos.append(copy);
        photo.Save(LibraryPath(copy), 95); // a failed save is reported by the mail program
    }
}
