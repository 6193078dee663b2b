/*
 * Puts the caption from the string resources on a platform message box, loading it anew for each
 * call, so that callers pass just the owner and the text.
 */
#include "common/ModuleMessage.h"

#include "platform/ui/MessageBox.h"
#include "platform/ui/ResourceContext.h"
#include "resources/ResourceIds.h"

void ShowModuleMessage(QWidget* pOwner, const QString& text) {
    platform::ShowMessageBox(pOwner, platform::LoadResString(IDS_MESSAGE_CAPTION), text);
}

void ShowModuleMessageWithList(QWidget* pOwner, const QString& text, const QStringList& list) {
    platform::ShowMessageBoxWithList(pOwner, platform::LoadResString(IDS_MESSAGE_CAPTION), text,
                                     list);
}
