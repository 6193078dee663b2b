// How large the MP4 copy of a movie file will be, told ahead without encoding a frame: its
// streams as the Movie Splitter reads them (its checks of the file run first), the video at the
// bit rate its compressor's fit gives the displayed size, the sound at its compressor's bit rate,
// over the movie's duration, and the MP4 file's index and headers.
#pragma once

#include <QString>
#include <cstdint>

namespace platform::media {

struct MovieCopyEstimate {
    bool ok = false;    // the file was read and both compressors are listed
    int64_t bytes = 0;  // the predicted MP4 file
    double seconds = 0; // the movie's duration
    bool hasAudio = false;
    int width = 0; // the copy's frames
    int height = 0;
};

// The copy that the listed compressors of these friendly names make of the movie at path.
MovieCopyEstimate EstimateMovieCopy(const QString& path, const QString& videoCompressor,
                                    const QString& audioCompressor);

// The MP4 file around a video of so many frames and a sound of so many packets: the headers
// and the index's entries for each.
int64_t Mp4ContainerBytes(int64_t videoFrames, int64_t audioPackets);

} // namespace platform::media
