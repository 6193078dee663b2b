/*
 * Picks the string that explains why a file goes uncopied, and shows the collected entries in one
 * box. ResizePhotos gathers such entries while it works; each is logged when it is shown.
 */
#include "options/FullSizeFiles.h"

#include "options/ModuleMessage.h"
#include "platform/base/Diagnostics.h"
#include "platform/base/FileStatus.h"
#include "platform/base/FreeSpace.h"
#include "platform/base/PathText.h"
#include "platform/ui/ResourceContext.h"
#include "resources/ResourceIds.h"

int ReasonForNoCopyPath(int error) {
    return platform::IsOutOfSpace(error) ? IDS_FULL_SIZE_NO_SPACE : IDS_FULL_SIZE_NO_FOLDER;
}

int ReasonForUnfinishedCopy(const QString& copy, const QString& source, int otherReasonId) {
    const int64_t free = platform::FreeBytesAt(platform::FolderWithSlashOf(copy));
    const int64_t needed = platform::RegularFileSize(source);
    // A negative answer from either query proves no lack of space, so otherReasonId stands. With
    // 10 MB free, a 12 MB source gives the no-space reason.
    return (free >= 0 && needed >= 0 && free < needed) ? IDS_FULL_SIZE_NO_SPACE : otherReasonId;
}

void ShowFullSizeFiles(QWidget* owner, const FullSizeFiles& files) {
    if (files.empty())
        return;
    QStringList lines{platform::LoadResString(IDS_FULL_SIZE_INTRO)};
    for (const FullSizeFile& file : files) {
        lines.append(platform::FormatResString(file.nReasonId, file.strPath));
        qCInfo(platform::LogMail) << "sent at its original size:" << lines.last();
    }
    ShowModuleMessage(owner, lines.join(u'\n'));
}
