#include "entry/SortPaths.h"

#include "options/AttachableFile.h"
#include "options/ModuleMessage.h"
#include "platform/base/PathText.h"
#include "platform/ui/ResourceContext.h"
#include "resources/ResourceIds.h"

SortedPaths SortAttachmentPaths(const QStringList& paths) {
    SortedPaths sorted;
    for (const QString& path : paths) {
        if (!platform::PathExists(path)) {
            ShowModuleMessage(nullptr, platform::FormatResString(IDS_FILE_NOT_FOUND, path));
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
    return sorted;
}
