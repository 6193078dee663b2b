#include "pixkit/VipsRuntime.h"

#include <mutex>
#include <vips/vips8>

namespace pixkit {

bool EnsureVips() {
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        // vips is started once per process and may already be running for the host; starting
        // it again is harmless. Its settings are process-wide, so only two are changed. The
        // first only costs another user of vips in the process some speed; the second also
        // refuses those loaders to a host that uses vips itself, which vips offers no narrower
        // way to do:
        started = VIPS_INIT("ZQPixkitU") == 0;
        if (started) {
            // Every picture is read once per operation and may change or vanish between calls:
            // a cached load would answer for a file that is no longer there, and keep its
            // descriptor.
            vips_cache_set_max(0);
            // Loaders vips itself marks as not safe for files from elsewhere (ImageMagick,
            // OpenSlide, PDF, SVG and the like) are refused even where asked for by name.
            vips_block_untrusted_set(TRUE);
            // ImageMagick above all, by name as well, whatever a build marks it: it writes
            // temporary files of its own wherever TMPDIR says, outside the private folder.
            vips_operation_block_set("VipsForeignLoadMagick", TRUE);
        }
    });
    return started;
}

void ClearVipsError() {
    vips_error_clear();
}

std::unique_lock<std::mutex> LockResamplerCode() {
    static std::mutex resamplerCode;
    return std::unique_lock(resamplerCode);
}

} // namespace pixkit
