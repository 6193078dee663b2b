/*
 * Turns the file-status query into a yes, or into a refusal that names the file in a message box.
 */
#include "common/AttachableFile.h"

#include "common/ModuleMessage.h"
#include "platform/base/FileStatus.h"
#include "platform/base/PathText.h"
#include "platform/ui/ResourceContext.h"
#include "resources/ResourceIds.h"

bool CheckAttachable(const QString& path, QWidget* pOwner) {
    int message = 0;
    // A status without a case here would reach the box with string id 0, so a new one needs its
    // own.
    switch (platform::QueryAttachable(path)) {
    case platform::FileStatus::Readable:
        return true;
    case platform::FileStatus::Missing:
        message = IDS_FILE_NOT_FOUND;
        break;
    case platform::FileStatus::NotAFile:
        message = IDS_NOT_A_FILE;
        break;
    case platform::FileStatus::Unreadable:
        message = IDS_FILE_UNREADABLE;
        break;
    }
    ShowModuleMessage(pOwner, platform::FormatResString(message, platform::ReadableName(path)));
    return false;
}
