#include "entry/AttachApp.h"

#include "platform/base/ModuleFolder.h"
#include "platform/base/TempFolder.h"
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

bool DisplayAvailable() {
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
           !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

CAttachApp*& CAttachApp::Instance() {
    static CAttachApp* instance = nullptr;
    return instance;
}

CAttachApp::CAttachApp() {
    Instance() = this;
}

CAttachApp::~CAttachApp() {
    if (Instance() == this)
        Instance() = nullptr;
}

QString CAttachApp::ResourceLibraryPath() {
    const QString folder =
        platform::ModuleFolderOf(reinterpret_cast<const void*>(&kResourceFileName));
    if (folder.isEmpty())
        return {};
    return folder + QLatin1Char('/') + QLatin1String(kResourceFileName);
}

bool CAttachApp::EnsureApplication() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        return true;
    if (QCoreApplication::instance() || !DisplayAvailable() || !Instance()) {
        std::fprintf(stderr, "Ostrel: no graphical display is available to show its windows.\n");
        return false;
    }
    static int argc = 1;
    static char name[] = "ostrel";
    static char* argv[] = {name, nullptr};
    Instance()->m_pOwnedApplication = std::make_unique<QApplication>(argc, argv);
    return true;
}

bool CAttachApp::InitInstance() {
    auto library = std::make_unique<platform::ResourceLibrary>();
    const QString path = ResourceLibraryPath();
    if (path.isEmpty() || !library->Load(path)) {
        if (EnsureApplication())
            platform::ShowBareMessageBox(QLatin1String(kResourceLoadFailed));
        else
            std::fprintf(stderr, "%s\n", kResourceLoadFailed);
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
    platform::ResourceContext::SetModuleLibrary(nullptr);
    m_hResourceDll.reset();
    // A QApplication the module made for a non-Qt host goes with the module.
    m_pOwnedApplication.reset();
    return 0;
}
