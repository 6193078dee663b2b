#pragma once

namespace platform {

// Whether a window system answers that Qt would show windows on: the X server that DISPLAY
// names, or the Wayland compositor, or a platform named in QT_QPA_PLATFORM that needs none
// (offscreen, vnc, ...). Qt ends the process with an abort when it cannot reach its platform,
// so a caller asks first.
bool WindowSystemReachable();

} // namespace platform
