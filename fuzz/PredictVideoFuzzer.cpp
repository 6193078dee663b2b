// The options dialog's size prediction of a video, on whatever file it is handed: the input
// as an AVI file (the trial encode through the transcode's graph) and as a movie file (its
// streams read by the movie splitter), each ending with a size in good time.
#include "ScratchFile.h"

#include "video/PredictCompressedVideo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdlib>

namespace {

QCoreApplication* g_pApplication = nullptr;

// A prediction of a tiny input takes milliseconds; the bound leaves room for a loaded machine.
constexpr qint64 kStallMs = 100000;

void Predict(const QString& path) {
    QElapsedTimer clock;
    clock.start();
    const int64_t fileBytes = QFileInfo(path).size();
    const int64_t bytes = PredictCompressedVideoBytes(path, fileBytes, nullptr);
    // Never cancelled, so always a size: the copy's, or the file's own when there is none.
    if (bytes <= 0 || bytes > fileBytes || clock.elapsed() > kStallMs)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    g_pApplication = new QCoreApplication(*argc, *argv); // lives as long as the process
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0; // an empty file is no video the dialog is shown
    Predict(fuzzing::WriteScratch(QStringLiteral("input.avi"), data, size));
    Predict(fuzzing::WriteScratch(QStringLiteral("input.mp4"), data, size));
    return 0;
}
