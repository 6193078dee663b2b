#include "pixkit/VipsRuntime.h"

#include <mutex>
#include <vips/vips8>

namespace pixkit {

bool EnsureVips() {
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        started = VIPS_INIT("ZQPixkitU") == 0;
        // Every picture is read once per operation and may change or vanish between calls: a
        // cached load would answer for a file that is no longer there, and keep its descriptor.
        if (started)
            vips_cache_set_max(0);
    });
    return started;
}

void ClearVipsError() {
    vips_error_clear();
}

} // namespace pixkit
