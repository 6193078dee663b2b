// The attachment records, built once by the options dialog's constructor.
#include "options/AttachOptionsDlg.h"
#include "photo/PhotoLibrary.h"
#include "platform/base/PathText.h"

#include <QFileInfo>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file-status query: whether something exists at the path, and its absolute form.
bool QueryFileStatus(const QString& path, QString& absolutePath) {
    struct stat info {};
    if (path.isEmpty() || ::stat(platform::NativePath(path).constData(), &info) != 0)
        return false;
    absolutePath = QFileInfo(path).absoluteFilePath();
    return true;
}

int32_t Low32(int64_t nSize) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(nSize)));
}

} // namespace

int64_t QueryFileSize(const QString& path) {
    // Non-blocking: opening a named pipe must not wait for a writer. Only a regular file has a
    // size of its own; a directory or device counts as one that cannot be read.
    const int fd =
        ::open(platform::NativePath(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    return regular ? static_cast<int64_t>(info.st_size) : 0;
}

void CAttachOptionsDlg::AddPhotoFiles(const QStringList& paths) {
    for (const QString& path : paths) {
        QString absolutePath;
        if (!QueryFileStatus(path, absolutePath))
            continue;
        int nWidth = 0;
        int nHeight = 0;
        {
            ZQPhotoBasic photo;
            if (!photo.Load(LibraryPath(absolutePath)))
                continue;
            photo.GetImageResolution(nWidth, nHeight);
            photo.UnLoad();
        }
        const int64_t nSize = QueryFileSize(absolutePath);
        m_arrPhotos.push_back({absolutePath, Low32(nSize), nWidth, nHeight, 0, 0});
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
        m_arrOthers.push_back({path, Low32(nSize)});
    }
}
