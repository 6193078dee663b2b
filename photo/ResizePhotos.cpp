// The photo step of the send sequence: a shrunk copy of each photo at its planned target size.
#include "options/AttachOptionsDlg.h"

#include "pixkit/ZQPixkitU.h"
#include "platform/ui/PathText.h"

namespace {

const char16_t* PixkitPath(const QString& path) {
    return reinterpret_cast<const char16_t*>(path.utf16());
}

} // namespace

void CAttachOptionsDlg::ResizePhotos() {
    ZQPhotoBasic photo;
    for (const PhotoFileInfo& record : m_arrPhotos) {
        if (!photo.Load(PixkitPath(record.strPath)))
            continue;
        if (!photo.Resize(record.nTargetWidth, record.nTargetHeight, QUALITY_HIGH, 1, 0))
            continue;
        // A fresh path in this call's own folder: never a source, never another copy. Empty
        // when the private folder cannot be trusted, and then nothing is written.
        const QString copy = m_tempFolder.NewCopyPath(platform::FileNameOf(record.strPath));
        if (copy.isEmpty())
            continue;
        m_arrResizedPhotos.append(copy);
        photo.Save(PixkitPath(copy), 95); // a failed save is reported by the mail program
    }
}
