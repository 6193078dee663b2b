#include "ostrel/ostrel.h"

#include "entry/AttachApp.h"
#include "entry/SortPaths.h"
#include "options/AttachOptionsDlg.h"
#include "platform/base/FreedMemory.h"
#include "platform/ui/QtTranslations.h"
#include "platform/ui/ResourceContext.h"

#include <QStringList>

namespace {

QStringList CopyPaths(const OstrelPathList* pPaths) {
    QStringList paths;
    if (!pPaths || !pPaths->ppPaths)
        return paths;
    paths.reserve(static_cast<qsizetype>(pPaths->nCount));
    for (size_t i = 0; i < pPaths->nCount; ++i) {
        const char16_t* path = pPaths->ppPaths[i];
        // A null entry becomes an empty string, so two entries with one null still give two paths.
        paths.append(path ? QString::fromUtf16(path) : QString());
    }
    return paths;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int SendPicByEmail(const OstrelPathList* pPaths) {
    platform::KeepLargeBlocksOutOfArenas();
    // First made, last gone: what the call freed goes back to the system on every way out.
    const platform::ReturnFreedMemoryAtEnd returnMemory;
    const CAttachApp::CallApplication application;
    if (!application.Ready())
        return 1;
    const platform::ResourceContext::Scope moduleResources;
    // Qt's own buttons speak the language of the module's texts.
    const platform::ScopedQtTranslations qtTexts;
    const QStringList paths = CopyPaths(pPaths);
    const SortedPaths sorted = SortAttachmentPaths(paths);
    {
        CAttachOptionsDlg dialog(sorted.photos, sorted.videos, &sorted.others, nullptr);
        dialog.DoModal();
    }
    return 1;
}
