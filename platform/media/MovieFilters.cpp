/*
 * Builds the two movie filters behind the Filter base, so callers need neither concrete class's
 * header.
 */
#include "platform/media/MovieFilters.h"

#include "platform/media/MovieSplitter.h"
#include "platform/media/Mp4Mux.h"

namespace platform::media {

std::shared_ptr<Filter> MakeMovieSplitter() {
    return std::make_shared<MovieSplitter>();
}

std::shared_ptr<Filter> MakeMp4Mux() {
    return std::make_shared<Mp4Mux>();
}

} // namespace platform::media
