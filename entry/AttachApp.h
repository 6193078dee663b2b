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

    // The QApplication the dialogs of one call run in: a Qt host's own, or for any other host
    // one made for the call and destroyed when the call ends. Nothing of Qt's is then left alive
    // when such a host ends, with or without unloading the module: Qt's own globals may already
    // be gone by the time the module's are destroyed at exit.
    class CallApplication {
    public:
        CallApplication();
        ~CallApplication();
        CallApplication(const CallApplication&) = delete;
        CallApplication& operator=(const CallApplication&) = delete;
        // False when no window can be shown at all (no display); the reason went to stderr.
        bool Ready() const { return m_bReady; }

    private:
        std::unique_ptr<QApplication> m_pOwned;
        bool m_bReady = false;
    };

    // The resource library file beside the module.
    static QString ResourceLibraryPath();

private:
    std::unique_ptr<platform::ResourceLibrary> m_hResourceDll;
};
