/*
 * Makes a photo's copy ahead of the send, then tells from the photo's version and the copy's size
 * on disk whether it can still be used.
 */
#include "photo/TrialShrink.h"

#include "platform/base/Diagnostics.h"

int64_t TrialCopy::Bytes() const {
    return result.outcome == PhotoCopyOutcome::Made ? result.nBytes : -1;
}

TrialCopy TrialShrink(const QString& source, const PhotoCopy& copy, const QString& path) {
    // The version is taken before the photo is read, so a change during the shrink shows as a
    // mismatch later.
    TrialCopy trial{source, copy, path, platform::VersionOf(source), {}};
    trial.result = MakePhotoCopy(source, copy, path);
    if (trial.result.outcome != PhotoCopyOutcome::Made)
        qCInfo(platform::LogPhoto) << "no trial copy of" << source << "at" << copy.nWidth << "x"
                                   << copy.nHeight << ": it counts at its own size";
    return trial;
}

bool TrialCopyServes(const TrialCopy& trial, const QString& source, const PhotoCopy& copy) {
    // An empty version must fail here, since two empty optionals compare equal.
    if (trial.strPath.isEmpty() || trial.result.outcome != PhotoCopyOutcome::Made ||
        trial.strSource != source || !(trial.copy == copy) || !trial.source)
        return false;
    return platform::VersionOf(source) == trial.source &&
           platform::RegularFileSize(trial.strPath) == trial.result.nBytes;
}
