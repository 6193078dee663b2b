#include "video/PredictCompressedVideo.h"

#include "platform/base/Diagnostics.h"
#include "platform/base/PathText.h"
#include "platform/media/TrialEncode.h"
#include "video/CompressProgressDlg.h"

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

int64_t PredictCompressedVideoBytes(const QString& path, int64_t fileBytes,
                                    const std::atomic<bool>* cancel) {
    // The videos listed here are AVI files, which become Cinepak copies. Videos that become
    // H.264 copies are to be predicted from their target rate and duration (bytes = rate x
    // seconds / 8 plus the container), without a trial, in a branch of their own here.
    if (CCompressProgressDlg::IsDivXVideo(path))
        return fileBytes;
    const platform::media::TrialEncodeEstimate trial =
        platform::media::EstimateCinepakVideo(path, kTrialRuns, kFramesPerRun, cancel);
    if (cancel && cancel->load())
        return -1;
    if (!trial.ok) {
        qCInfo(platform::LogMedia)
            << "no trial encode of" << platform::FileNameOf(path) << ": its size counts as it is";
        return fileBytes;
    }
    return CinepakAviBytes(trial.videoBytes, trial.frames, trial.durationSeconds, trial.hasAudio);
}
