// The compressors that make the MP4 copies of today's movie files, by the names the catalogue
// lists them under: the copy and the prediction of its size use the same ones.
#pragma once

// Today's movie files are compressed into MP4 files that every mail reader plays.
inline constexpr char kMovieVideoCompressor[] = "H.264";
inline constexpr char kMovieAudioCompressor[] = "AAC";
