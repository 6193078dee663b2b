#pragma once

#include "pixkit/PictureFile.h"

#include <string>

namespace pixkit {

// Whether a picture file holds all the pixel data its headers promise. Decoders fill data that
// is cut short with black or grey rows, and an error of theirs does not always survive the
// caches of a pipeline, so a copy is only made of a file that passes. A JPEG's end-of-image mark
// must follow its coded data; a PNG's compressed data must inflate to every row; a run-length
// coded bitmap must reach its end-of-bitmap mark or its last row (uncompressed rows are checked
// when it is opened). Other formats answer true and rely on their decoder's errors.
bool PictureDataComplete(const std::string& path, PictureFormat format);

} // namespace pixkit
