#pragma once

#include "photo/PhotoCopy.h"

#include <QString>
#include <cstdint>

// The bytes the copy of the photo at source will have, made by the photo step's own step with the
// same description, encoded in memory: nothing is written. -1 when no copy can be made.
int64_t TrialShrinkBytes(const QString& source, const PhotoCopy& copy);
