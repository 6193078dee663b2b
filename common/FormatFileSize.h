#pragma once

#include "resources/ResourceIds.h"

#include <QString>
#include <cstdint>

// A byte count as a size text: "%.3g" of the value in steps of 1024, then the unit word;
// everything of 1024 megabytes and more is counted in gigabytes. 1000 to 1023 of a unit shows
// in the next unit ("0.977 KB"), and 1000 gigabytes and more as a whole number.
void FormatFileSize(int64_t nBytes, QString& strOut);

// The same size text, as the answer.
QString FileSizeText(int64_t nBytes);
