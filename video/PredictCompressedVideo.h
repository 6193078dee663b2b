#pragma once

#include <QString>
#include <atomic>
#include <cstdint>

// The size of the copy the video step will make of the video at path: a DivX video, and one
// whose video cannot be tried, goes as it is (fileBytes); any other becomes a Cinepak AVI with
// GSM 6.10 sound, its frames predicted by a short trial encode of sampled frames. -1 when
// cancel was set.
int64_t PredictCompressedVideoBytes(const QString& path, int64_t fileBytes,
                                    const std::atomic<bool>* cancel);

// The AVI around predicted Cinepak frames: chunk headers and index entries, GSM 6.10 sound for
// the duration when the source has sound, and the file's headers.
int64_t CinepakAviBytes(int64_t videoBytes, int64_t frames, double seconds, bool withSound);
