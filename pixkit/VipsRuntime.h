#pragma once

namespace pixkit {

// Starts libvips once for the process, from whichever thread gets here first. False when it
// cannot be started; nothing of vips may be used then.
bool EnsureVips();

// Forgets the message of a vips call that failed, so that failures do not pile up in its
// process-wide error buffer.
void ClearVipsError();

} // namespace pixkit
