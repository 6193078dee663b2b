#pragma once

#include "photo/PhotoCopy.h"
#include "platform/base/FileStatus.h"

#include <QString>
#include <optional>

// A photo's copy made while the options dialog is open, by the photo step's own step with the
// copy's own description, and the version of the photo it was made from.
struct TrialCopy {
    QString strSource;
    PhotoCopy copy;
    QString strPath; // where it was written; empty when it was only measured in memory
    std::optional<platform::FileVersion> source; // the photo as it was before it was read
    PhotoCopyResult result;

    // What the copy weighs: -1 when none could be made (the photo then counts at its own size).
    int64_t Bytes() const;
};

// Shrinks the photo at source as copy describes, writing the copy to path, a path reserved for
// it, or with no path encoding it in memory only.
TrialCopy TrialShrink(const QString& source, const PhotoCopy& copy, const QString& path);

// Whether the send may take trial as its copy of source described as copy: written whole, with
// that very description, from the photo as it still is (the same file, size and times), so that
// it is byte for byte the copy the send would make.
bool TrialCopyServes(const TrialCopy& trial, const QString& source, const PhotoCopy& copy);
