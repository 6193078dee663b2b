/*
 * Makes each AVI filter and returns it as a plain Filter, hiding its class from callers.
 */
#include "platform/media/AviFilters.h"

#include "platform/media/AviMux.h"
#include "platform/media/AviSplitter.h"

namespace platform::media {

std::shared_ptr<Filter> MakeAviSplitter() {
    return std::make_shared<AviSplitter>();
}

std::shared_ptr<Filter> MakeAviMux() {
    return std::make_shared<AviMux>();
}

} // namespace platform::media
