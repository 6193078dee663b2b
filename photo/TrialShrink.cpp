#include "photo/TrialShrink.h"

#include "platform/base/Diagnostics.h"

int64_t TrialShrinkBytes(const QString& source, const PhotoCopy& copy) {
    const PhotoCopyResult trial = MakePhotoCopy(source, copy);
    if (trial.outcome != PhotoCopyOutcome::Made)
        qCInfo(platform::LogPhoto) << "no trial copy of" << source << "at" << copy.nWidth << "x"
                                   << copy.nHeight << ": it counts at its own size";
    return trial.outcome == PhotoCopyOutcome::Made ? trial.nBytes : -1;
}
