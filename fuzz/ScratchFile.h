// The fuzz input as a file: every target reads its input by path, as the module does.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

namespace fuzzing {

// A private folder of this process, made once, removed when the process ends normally.
QString ScratchFolder();

// Writes the bytes to a file of that name in the scratch folder and answers its path.
QString WriteScratch(const QString& name, const uint8_t* data, size_t size);

} // namespace fuzzing
