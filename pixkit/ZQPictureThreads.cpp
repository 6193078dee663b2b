/*
 * Passes the thread count to and from libvips once EnsureVips succeeds; otherwise reading gives 1
 * and setting does nothing.
 */
#include "pixkit/VipsRuntime.h"
#include "pixkit/ZQPixkitU.h"

#include <vips/vips.h>

int ZQGetPictureThreads() {
    return pixkit::EnsureVips() ? vips_concurrency_get() : 1;
}

void ZQSetPictureThreads(int threads) {
    if (pixkit::EnsureVips())
        vips_concurrency_set(threads);
}
