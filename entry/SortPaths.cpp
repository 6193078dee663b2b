#include "entry/SortPaths.h"

#include "common/AttachableFile.h"
#include "common/ModuleMessage.h"
#include "platform/base/Diagnostics.h"
#include "platform/base/PathText.h"
#include "platform/ui/ResourceContext.h"
#include "resources/ResourceIds.h"

namespace {

// Missing paths reported in a box each; the rest share one box.
constexpr int kMissingPathBoxes = 5;

} // namespace

SortedPaths SortAttachmentPaths(const QStringList& paths) {
    SortedPaths sorted;
    int missingBoxes = 0;
    QStringList missingBeyondBoxes;
    for (const QString& path : paths) {
        if (!platform::PathExists(path)) {
            // A box each for the first few; thousands of boxes would hold the user for minutes.
            if (missingBeyondBoxes.isEmpty() && missingBoxes < kMissingPathBoxes) {
                ShowModuleMessage(nullptr, platform::FormatResString(IDS_FILE_NOT_FOUND,
                                                                     platform::ReadableName(path)));
                ++missingBoxes;
            } else {
                missingBeyondBoxes.append(platform::ReadableName(path));
            }
            continue;
        }
        // A folder, a pipe, a device or a file that may not be read cannot go into a mail: it is
        // named now, before the dialog, and the rest goes.
        if (!CheckAttachable(path, nullptr))
            continue;
        const QString extension = platform::ExtensionOf(path);
        if (IsPhotoExtension(extension))
            sorted.photos.append(path);
        else if (IsVideoExtension(extension))
            sorted.videos.append(path);
        else
            sorted.others.append(path);
    }
    if (!missingBeyondBoxes.isEmpty()) {
        qCInfo(platform::LogMail) << missingBeyondBoxes.size()
                                  << "more missing paths named in one box";
        ShowModuleMessageWithList(
            nullptr,
            platform::FormatResCount(IDS_ONE_MORE_FILE_NOT_FOUND, IDS_MORE_FILES_NOT_FOUND,
                                     static_cast<int>(missingBeyondBoxes.size())),
            missingBeyondBoxes);
    }
    return sorted;
}
