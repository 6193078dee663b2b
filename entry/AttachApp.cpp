/*
 * Loads and frees the module's resource library, and lends a call a QApplication when the host has
 * none. InitInstance hands the loaded library to the resource context, and ExitInstance takes it
 * back. CallApplication also serves InitInstance, whose failure message may need a window while
 * the host has no application.
 */
#include "entry/AttachApp.h"

#include "platform/base/ModuleFolder.h"
#include "platform/base/TempFolder.h"
#include "platform/base/WindowSystem.h"
#include "platform/mapi/Outbox.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ResourceContext.h"
#include "platform/ui/ResourceLibrary.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr char kResourceFileName[] = "OstrelU.rpk";
constexpr char kResourceLoadFailed[] = "Failed to load resource file";

} // namespace

CAttachApp::CAttachApp() = default;

// Defined here because the header only forward-declares ResourceLibrary, and unique_ptr needs the
// full type to delete it.
CAttachApp::~CAttachApp() = default;

QString CAttachApp::ResourceLibraryPath() {
    // An address within this module selects its folder, not the host program's.
    const QString folder =
        platform::ModuleFolderOf(reinterpret_cast<const void*>(&kResourceFileName));
    if (folder.isEmpty())
        return {};
    return folder + QLatin1Char('/') + QLatin1String(kResourceFileName);
}

CAttachApp::CallApplication::CallApplication() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        m_bReady = true;
        return;
    }
    // Qt allows one application object per process, so an existing plain QCoreApplication rules
    // out making another.
    if (QCoreApplication::instance() || !platform::WindowSystemReachable()) {
        std::fprintf(stderr, "Ostrel: no graphical display is available to show its windows.\n");
        return;
    }
    // QApplication keeps a reference to argc and uses argv throughout its life, so both are
    // static.
    static int argc = 1;
    static char name[] = "ostrel";
    static char* argv[] = {name, nullptr};
    m_pOwned = std::make_unique<QApplication>(argc, argv);
    m_bReady = true;
}

CAttachApp::CallApplication::~CallApplication() {
    if (!m_pOwned)
        return;
    // Objects deleted later and posted events belong to this application: let them go with it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_pOwned.reset();
}

bool CAttachApp::InitInstance() {
    auto library = std::make_unique<platform::ResourceLibrary>();
    const QString path = ResourceLibraryPath();
    if (path.isEmpty() || !library->Load(path)) {
        {
            // std::exit destroys no local objects; this block ends the application first.
            const CallApplication application;
            if (application.Ready())
                platform::ShowBareMessageBox(QLatin1String(kResourceLoadFailed));
            else
                std::fprintf(stderr, "%s\n", kResourceLoadFailed);
        }
        std::exit(1);
    }
    m_hResourceDll = std::move(library);
    platform::ResourceContext::SetModuleLibrary(m_hResourceDll.get());
    // What earlier hosts left behind goes now, not only at this host's first send: the copies of
    // calls that were killed, and outbox entries past their keep time.
    platform::RemoveAbandonedCalls();
    platform::mapi::PurgeOutbox();
    return true;
}

int CAttachApp::ExitInstance() {
    platform::mapi::PurgeOutbox();
    // The context was given a bare pointer, so it is cleared before the library is freed.
    platform::ResourceContext::SetModuleLibrary(nullptr);
    m_hResourceDll.reset();
    return 0;
}
