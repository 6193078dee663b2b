// The compressors that make the copies, by the names the catalogue lists them under: the copy
// and the prediction of its size use the same ones.
#pragma once

// AVI files are compressed into Cinepak AVI files with GSM 6.10 sound.
inline constexpr char kAviVideoCompressor[] = "Cinepak Codec by Radius";
inline constexpr char kAviAudioCompressor[] = "GSM 6.10";
// Today's movie files are compressed into MP4 files that every mail reader plays.
inline constexpr char kMovieVideoCompressor[] = "H.264";
inline constexpr char kMovieAudioCompressor[] = "AAC";
