#pragma once

#include <QString>
#include <memory>

class QApplication;

namespace platform {
class ResourceLibrary;
}

// The module's application object: loads the resource library from the module's own folder when
// the module is loaded and frees it when the module is unloaded.
class CAttachApp {
public:
    CAttachApp();
    virtual ~CAttachApp();
    CAttachApp(const CAttachApp&) = delete;
    CAttachApp& operator=(const CAttachApp&) = delete;

    // Loads OstrelU.rpk from the module's folder and makes it the module's resource context.
    // When it cannot be loaded, shows "Failed to load resource file" and ends the process with
    // exit code 1.
    virtual bool InitInstance();
    virtual int ExitInstance();

    // Makes sure a QApplication exists for the dialogs: a Qt host has one; for any other host
    // one is created and owned here. False when no window can be shown at all.
    static bool EnsureApplication();

    // The resource library file beside the module.
    static QString ResourceLibraryPath();

private:
    static CAttachApp*& Instance();

    std::unique_ptr<platform::ResourceLibrary> m_hResourceDll;
    // The application made for a non-Qt host; it goes when the module is unloaded.
    std::unique_ptr<QApplication> m_pOwnedApplication;
};
