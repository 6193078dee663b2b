#pragma once

#include <QString>
#include <atomic>
#include <cstdint>

// The size of the video at path as the video step sends it: a DivX video, and one whose video
// cannot be tried, goes as it is (fileBytes); an MP4, MOV, 3GP, Matroska or WebM file becomes
// an H.264/AAC MP4 copy, predicted from its duration, frame size and rate; any other becomes a
// Cinepak AVI with GSM 6.10 sound, its frames predicted by a short trial encode of sampled
// frames. A copy no smaller than fileBytes gives way to the source, as in the send. -1 when
// cancel was set.
int64_t PredictCompressedVideoBytes(const QString& path, int64_t fileBytes,
                                    const std::atomic<bool>* cancel);

// The AVI around predicted Cinepak frames: chunk headers and index entries, GSM 6.10 sound for
// the duration when the source has sound, and the file's headers.
int64_t CinepakAviBytes(int64_t videoBytes, int64_t frames, double seconds, bool withSound);
