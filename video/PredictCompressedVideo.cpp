#include "video/PredictCompressedVideo.h"

#include "common/AttachmentKinds.h"
#include "platform/base/Diagnostics.h"
#include "platform/base/PathText.h"
#include "platform/media/MovieCopySize.h"
#include "platform/media/TrialEncode.h"
#include "video/CompressProgressDlg.h"
#include "video/MovieCompressors.h"

#include <cmath>

namespace {

// A few runs of one keyframe interval (12 frames) each, spread over the video: enough to tell
// a still scene from a busy one, and quick enough to run while the dialog opens.
constexpr int kTrialRuns = 3;
constexpr int kFramesPerRun = 12;

// AVI: each chunk has an 8-byte header, is padded to even length and has a 16-byte index entry.
constexpr int64_t kChunkOverhead = 8 + 16 + 1;
constexpr int64_t kAviHeaders = 8192;
// GSM 6.10 as AVI holds it: 65 bytes for every 320 samples of 8000 Hz mono.
constexpr double kGsmBytesPerSecond = 65.0 * 8000 / 320;
constexpr double kGsmBlocksPerSecond = 8000.0 / 320;

} // namespace

int64_t CinepakAviBytes(int64_t videoBytes, int64_t frames, double seconds, bool withSound) {
    int64_t bytes = kAviHeaders + videoBytes + frames * kChunkOverhead;
    if (withSound && seconds > 0) {
        bytes += static_cast<int64_t>(std::ceil(seconds * kGsmBytesPerSecond));
        bytes += static_cast<int64_t>(std::ceil(seconds * kGsmBlocksPerSecond)) * kChunkOverhead;
    }
    return bytes;
}

namespace {

int64_t PredictedCopyBytes(const QString& path, int64_t fileBytes,
                           const std::atomic<bool>* cancel) {
    if (CCompressProgressDlg::IsDivXVideo(path))
        return fileBytes;
    // Today's movie files become H.264 copies at a bit rate set by their size: their rate and
    // duration tell the copy, with no trial.
    if (IsMp4CopyVideo(path)) {
        const platform::media::MovieCopyEstimate movie =
            platform::media::EstimateMovieCopy(path, QString::fromLatin1(kMovieVideoCompressor),
                                               QString::fromLatin1(kMovieAudioCompressor));
        return movie.ok ? movie.bytes : fileBytes;
    }
    // AVI files become Cinepak copies, whose size a short trial encode tells.
    const platform::media::TrialEncodeEstimate trial = platform::media::TrialEncodeVideo(
        path, QString::fromLatin1(kAviVideoCompressor), kTrialRuns, kFramesPerRun, cancel);
    if (cancel && cancel->load())
        return -1;
    if (!trial.ok) {
        qCInfo(platform::LogMedia)
            << "no trial encode of" << platform::FileNameOf(path) << ": its size counts as it is";
        return fileBytes;
    }
    return CinepakAviBytes(trial.videoBytes, trial.frames, trial.durationSeconds, trial.hasAudio);
}

} // namespace

int64_t PredictCompressedVideoBytes(const QString& path, int64_t fileBytes,
                                    const std::atomic<bool>* cancel) {
    const int64_t copy = PredictedCopyBytes(path, fileBytes, cancel);
    if (copy < 0)
        return copy;
    // The send keeps the source when its copy would be no smaller.
    if (fileBytes > 0 && copy >= fileBytes) {
        qCInfo(platform::LogMedia) << "the copy of" << platform::FileNameOf(path)
                                   << "would be no smaller: its own size counts";
        return fileBytes;
    }
    return copy;
}
