/*
 * Names, describes and makes the shrunk copies of photos. Names are worked out for a whole batch
 * at once, since clashes show only there; a name then goes with the target size into a PhotoCopy,
 * from which MakePhotoCopy loads, resizes and either measures in memory or writes. No state is
 * kept between calls.
 */
#include "photo/PhotoCopy.h"

#include "common/AttachmentKinds.h"
#include "platform/base/FileStatus.h"
#include "platform/base/PathText.h"

#include <QHash>
#include <QSet>

unsigned long PhotoCopy::ResizeFlags() const {
    return bRemoveLocation ? ZQRESIZE_REMOVE_LOCATION : 0;
}

PhotoCopy DescribePhotoCopy(const QString& fileName, int width, int height, bool removeLocation) {
    PhotoCopy copy;
    copy.strFileName = fileName;
    copy.nWidth = width;
    copy.nHeight = height;
    copy.bRemoveLocation = removeLocation;
    return copy;
}

QStringList PhotoCopyFileNames(const QStringList& sources) {
    QStringList names;
    names.reserve(sources.size());
    // For each copy name, the source names that would give it.
    QHash<QString, QSet<QString>> givenBy;
    for (const QString& source : sources) {
        names.append(PhotoCopyFileName(source));
        givenBy[names.back().toLower()].insert(platform::FileNameOf(source));
    }
    // IMG.heic and IMG.jpg both give IMG.jpg, so its set holds two names: IMG.heic becomes
    // IMG.heic.jpg, while IMG.jpg equals its own name and stays. Two files named IMG.heic from
    // different folders make a set of one, and both copies stay IMG.jpg.
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const QString own = platform::FileNameOf(sources[i]);
        if (names[i] != own && givenBy.value(names[i].toLower()).size() > 1)
            names[i] = own + QLatin1String(g_szJpegCopyExtension);
    }
    return names;
}

PhotoCopyResult MakePhotoCopy(const QString& source, const PhotoCopy& copy, const QString& path) {
    ZQPhotoBasic photo;
    if (!photo.Load(LibraryPath(source)) ||
        !photo.Resize(copy.nWidth, copy.nHeight, copy.resampling, copy.nKeepMetadata,
                      copy.ResizeFlags()))
        return {PhotoCopyOutcome::NoPicture, -1, photo.GetLastFailure()};
    if (path.isEmpty()) {
        const int64_t bytes = photo.EncodedSize(LibraryPath(copy.strFileName), copy.nJpegQuality);
        if (bytes < 0)
            return {PhotoCopyOutcome::Unfinished, -1, photo.GetLastFailure()};
        return {PhotoCopyOutcome::Made, bytes, ZQFAIL_NONE};
    }
    if (!photo.Save(LibraryPath(path), copy.nJpegQuality))
        return {PhotoCopyOutcome::Unfinished, -1, photo.GetLastFailure()};
    // Save has reported success by now, so a file whose size cannot be read is given ZQFAIL_WRITE
    // here instead of the library's last failure.
    const int64_t bytes = platform::RegularFileSize(path);
    if (bytes < 0)
        return {PhotoCopyOutcome::Unfinished, -1, ZQFAIL_WRITE};
    return {PhotoCopyOutcome::Made, bytes, ZQFAIL_NONE};
}
