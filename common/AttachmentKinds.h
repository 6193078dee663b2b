// Which extensions name photos and videos, and what a shrunk or compressed copy of one is
// called.
#pragma once

#include <QString>

// Photo extensions, tested in this order; case is ignored. The first six are written back in
// their own format; the others (phone and web formats) are shrunk into JPEG copies.
inline constexpr const char* g_szPhotoExtensions[] = {".jpg", ".bmp",  ".jpeg", ".tif",  ".tiff",
                                                      ".png", ".heic", ".heif", ".avif", ".webp"};
inline constexpr const char* g_szJpegCopyExtensions[] = {".heic", ".heif", ".avif", ".webp"};
inline constexpr const char* g_szJpegCopyExtension = ".jpg";

// The AVI videos are compressed into AVI copies; the other containers into MP4 copies.
inline constexpr const char* g_szVideoExtension = ".avi";
inline constexpr const char* g_szMp4CopyExtensions[] = {".mp4", ".m4v", ".mov",
                                                        ".3gp", ".mkv", ".webm"};

bool IsPhotoExtension(const QString& extension);
bool IsVideoExtension(const QString& extension);
// Whether the path names a video in one of the containers compressed into MP4 copies.
bool IsMp4CopyVideo(const QString& path);

// The file name a shrunk copy of the photo at path gets: its own, or for a format that is
// shrunk into JPEG, its name with the extension replaced by ".jpg".
QString PhotoCopyFileName(const QString& path);
// The file name a compressed copy of the video at path gets: its own for an AVI file, its name
// with the extension replaced by ".mp4" otherwise.
QString VideoCopyFileName(const QString& path);
