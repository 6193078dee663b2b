#include "platform/base/WindowSystem.h"

#include <QByteArray>
#include <QByteArrayList>
#include <dlfcn.h>

namespace platform {

namespace {

// The client libraries are loaded only to ask: the module and its hosts do not link them, and
// where one is missing Qt could not use that window system either.
class ClientLibrary {
public:
    explicit ClientLibrary(const char* name) : m_handle(dlopen(name, RTLD_NOW | RTLD_LOCAL)) {}
    ~ClientLibrary() {
        if (m_handle)
            dlclose(m_handle);
    }
    ClientLibrary(const ClientLibrary&) = delete;
    ClientLibrary& operator=(const ClientLibrary&) = delete;

    template <typename Function> Function* Find(const char* symbol) const {
        return m_handle ? reinterpret_cast<Function*>(dlsym(m_handle, symbol)) : nullptr;
    }

private:
    void* m_handle;
};

// Connecting the way Qt's xcb platform does: DISPLAY, its authority and socket forms are
// libxcb's to interpret.
bool XServerAnswers() {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    const ClientLibrary xcb("libxcb.so.1");
    auto* connect = xcb.Find<void*(const char*, int*)>("xcb_connect");
    auto* hasError = xcb.Find<int(void*)>("xcb_connection_has_error");
    auto* disconnect = xcb.Find<void(void*)>("xcb_disconnect");
    if (!connect || !hasError || !disconnect)
        return false;
    void* connection = connect(nullptr, nullptr);
    const bool answers = connection && hasError(connection) == 0;
    if (connection)
        disconnect(connection);
    return answers;
}

bool WaylandAnswers() {
    const ClientLibrary wayland("libwayland-client.so.0");
    auto* connect = wayland.Find<void*(const char*)>("wl_display_connect");
    auto* disconnect = wayland.Find<void(void*)>("wl_display_disconnect");
    if (!connect || !disconnect)
        return false;
    void* display = connect(nullptr);
    if (display)
        disconnect(display);
    return display != nullptr;
}

// The platforms Qt tries, in its order: QT_QPA_PLATFORM when set, else Wayland in a Wayland
// session and X.
QByteArrayList PlatformsToTry() {
    const QByteArray requested = qgetenv("QT_QPA_PLATFORM");
    if (!requested.isEmpty())
        return requested.split(';');
    if (qgetenv("XDG_SESSION_TYPE") == "wayland")
        return {"wayland", "xcb"};
    return {"xcb"};
}

} // namespace

bool WindowSystemReachable() {
    for (const QByteArray& entry : PlatformsToTry()) {
        // A platform may carry options: "xcb:foo=1".
        const qsizetype options = entry.indexOf(':');
        const QByteArray name = (options < 0 ? entry : entry.left(options)).trimmed();
        if (name.isEmpty())
            continue;
        if (name == "xcb") {
            if (XServerAnswers())
                return true;
        } else if (name.startsWith("wayland")) {
            if (WaylandAnswers())
                return true;
        } else {
            return true; // offscreen, minimal, vnc, eglfs, linuxfb: no display server to reach
        }
    }
    return false;
}

} // namespace platform
