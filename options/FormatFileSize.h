#pragma once

#include <QString>
#include <cstdint>

// String-table entries of the unit words; each carries its own separator (" KB").
inline constexpr int IDS_UNIT_BYTES = 70;
inline constexpr int IDS_UNIT_KILOBYTES = 71;
inline constexpr int IDS_UNIT_MEGABYTES = 72;
inline constexpr int IDS_UNIT_GIGABYTES = 73;

// A byte count as a size text: "%.3g" of the value in steps of 1024, then the unit word;
// everything of 1024 megabytes and more is counted in gigabytes.
void FormatFileSize(int64_t nBytes, QString& strOut);
