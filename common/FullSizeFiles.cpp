/*
 * Decides when a source replaces its copy, picks the string id that says why, and shows all such
 * files in one box.
 */
#include "common/FullSizeFiles.h"

#include "common/ModuleMessage.h"
#include "platform/base/Diagnostics.h"
#include "platform/base/FileStatus.h"
#include "platform/base/FreeSpace.h"
#include "platform/base/PathText.h"
#include "platform/ui/ResourceContext.h"
#include "resources/ResourceIds.h"

namespace {

// Files named in the box's own text; a longer list goes whole into the details, where it
// scrolls, so the box never grows past the screen.
constexpr qsizetype kFilesInText = 5;

} // namespace

bool CopyGivesWayToSource(int64_t copyBytes, int64_t sourceBytes) {
    // Equal sizes also favour the source: 500 against 500 is true, while -1 on either side is
    // false.
    return copyBytes >= 0 && sourceBytes >= 0 && copyBytes >= sourceBytes;
}

int ReasonForNoCopyPath(int error) {
    return platform::IsOutOfSpace(error) ? IDS_FULL_SIZE_NO_SPACE : IDS_FULL_SIZE_NO_FOLDER;
}

int ReasonForUnfinishedCopy(const QString& copy, const QString& source, int otherReasonId) {
    const int64_t free = platform::FreeBytesAt(platform::FolderWithSlashOf(copy));
    const int64_t needed = platform::RegularFileSize(source);
    // The source's size stands for the room a copy needs: 3 MB free for a 5 MB source means no
    // space. If either query fails, the caller's reason is kept.
    return (free >= 0 && needed >= 0 && free < needed) ? IDS_FULL_SIZE_NO_SPACE : otherReasonId;
}

void ShowFullSizeFiles(QWidget* owner, const FullSizeFiles& files) {
    if (files.empty())
        return;
    QStringList reasons;
    for (const FullSizeFile& file : files) {
        reasons.append(
            platform::FormatResString(file.nReasonId, platform::ReadableName(file.strPath)));
        qCInfo(platform::LogMail) << "sent at its original size:" << reasons.last();
    }
    QStringList lines{platform::LoadResString(IDS_FULL_SIZE_INTRO)};
    if (reasons.size() <= kFilesInText) {
        ShowModuleMessage(owner, (lines + reasons).join(u'\n'));
        return;
    }
    // With eight files the text names five and counts three more, while the details get all eight.
    lines += reasons.first(kFilesInText);
    lines.append(platform::FormatResCount(IDS_ONE_MORE_IN_DETAILS, IDS_MORE_IN_DETAILS,
                                          static_cast<int>(reasons.size() - kFilesInText)));
    ShowModuleMessageWithList(owner, lines.join(u'\n'), reasons);
}
