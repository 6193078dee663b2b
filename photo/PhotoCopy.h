#pragma once
// The one description of a photo's shrunk copy, and the one step that makes it. The send writes
// each copy with it and the options dialog's trials measure the same copy with it, so what the
// dialog predicts is what goes.

#include "photo/PhotoLibrary.h"

#include <QString>
#include <QStringList>
#include <cstdint>

// How a photo's copy is made. A copy no smaller than its source gives way to it (the rule of
// CopyGivesWayToSource): the source goes, and the user is told.
struct PhotoCopy {
    // The name the recipient sees; its extension names the format the copy is written in.
    QString strFileName;
    int nWidth = 0; // the copy's size as displayed
    int nHeight = 0;
    QUALITY resampling = QUALITY_HIGH;
    int nKeepMetadata = 1;           // capture date, camera, colour profile and the rest...
    bool bRemoveLocation = true;     // ...less where the photo was taken
    unsigned long nJpegQuality = 95; // when the format is JPEG

    // The imaging library's resize flags for this copy.
    unsigned long ResizeFlags() const;

    // Two copies of one source described alike are the same bytes.
    bool operator==(const PhotoCopy&) const = default;
};

// The copy named fileName (one of PhotoCopyFileNames) of width x height; it loses its location
// when removeLocation is set.
PhotoCopy DescribePhotoCopy(const QString& fileName, int width, int height, bool removeLocation);

// The file names of the copies of one send's photos, in their order. A photo keeps its own
// name, or for a format shrunk into JPEG takes "<name>.jpg". Photos whose own names differ get
// copies whose names differ: a JPEG copy whose "<name>.jpg" another photo of the send would also
// have (IMG.heic beside IMG.jpg or IMG.avif; case does not count) is named after its whole
// source name instead, "IMG.heic.jpg". Photos of one name (from different folders) keep one
// name; the temporary folder gives each copy a subfolder of its own.
QStringList PhotoCopyFileNames(const QStringList& sources);

enum class PhotoCopyOutcome {
    NoPicture,  // the source does not load, or does not take the copy's size
    Unfinished, // shrunk, but its copy could not be encoded or written whole
    Made,
};

struct PhotoCopyResult {
    PhotoCopyOutcome outcome = PhotoCopyOutcome::NoPicture;
    int64_t nBytes = -1;              // the copy's bytes once made
    int nFailure = ZQFAIL_NO_PICTURE; // otherwise the imaging library's reason (ZQFAILURE)
};

// Decodes the photo at source and shrinks it as copy describes, then writes the copy to path,
// a path reserved for it. With no path nothing is written: the bytes are those the copy would
// have, encoded in memory.
PhotoCopyResult MakePhotoCopy(const QString& source, const PhotoCopy& copy,
                              const QString& path = {});
