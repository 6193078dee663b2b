#pragma once

#include <QString>
#include <cstdint>

// The bytes a shrunk copy of the photo at source will have at width x height, made as the photo
// step makes it but encoded in memory: nothing is written. -1 when no copy can be made.
int64_t TrialShrinkBytes(const QString& source, int width, int height, unsigned long flags);
