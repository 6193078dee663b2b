#pragma once

#include <mutex>

namespace pixkit {

// Starts libvips once for the process, from whichever thread gets here first. False when it
// cannot be started; nothing of vips may be used then.
bool EnsureVips();

// Forgets the message of a vips call that failed, so that failures do not pile up in its
// process-wide error buffer.
void ClearVipsError();

// Held while a resize is built and while a picture that may hold one is dropped. vips compiles
// the vectorised code of its resamplers when they are built and frees it when they go, and the
// vector library of Debian 12 (liborc 0.4.33) frees compiled code without taking its own lock:
// a resampler dropped on one thread while another is built on a second corrupts its lists of
// code, and the process crashes. Held around those two steps only, never while pixels are
// decoded or written.
std::unique_lock<std::mutex> LockResamplerCode();

} // namespace pixkit
