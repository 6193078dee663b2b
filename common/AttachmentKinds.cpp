/*
 * Recognises photos and videos by extension and derives the names of their copies from the same
 * tables. Extensions are compared with their dot, as the tables hold them.
 */
#include "common/AttachmentKinds.h"

#include "platform/base/PathText.h"

namespace {

template <std::size_t N> bool IsOneOf(const QString& extension, const char* const (&table)[N]) {
    for (const char* wanted : table)
        if (extension.compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString WithExtension(const QString& path, const char* extension) {
    const QString name = platform::FileNameOf(path);
    // Only the extension's length is cut from the end: "trip.HEIC" loses five characters and
    // becomes "trip.jpg".
    return name.left(name.size() - platform::ExtensionOf(name).size()) + QLatin1String(extension);
}

} // namespace

bool IsPhotoExtension(const QString& extension) {
    return IsOneOf(extension, g_szPhotoExtensions);
}

bool IsVideoExtension(const QString& extension) {
    // AVI is tested apart because its copies stay AVI, so it must not be in the MP4 table.
    return extension.compare(QLatin1String(g_szVideoExtension), Qt::CaseInsensitive) == 0 ||
           IsOneOf(extension, g_szMp4CopyExtensions);
}

bool IsMp4CopyVideo(const QString& path) {
    return IsOneOf(platform::ExtensionOf(path), g_szMp4CopyExtensions);
}

QString PhotoCopyFileName(const QString& path) {
    if (IsOneOf(platform::ExtensionOf(path), g_szJpegCopyExtensions))
        return WithExtension(path, g_szJpegCopyExtension);
    return platform::FileNameOf(path);
}

QString VideoCopyFileName(const QString& path) {
    if (IsMp4CopyVideo(path))
        return WithExtension(path, ".mp4");
    return platform::FileNameOf(path);
}
