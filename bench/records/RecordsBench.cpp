// bench_records [work-folder]: the options dialog's records and one size-planning run for 200
// photos of 6000 x 4000, against `vipsheader` over the same files. Both only read headers, so
// the ratio shows what the records and the planning cost beyond that.
#include "options/AttachOptionsDlg.h"
#include "photo/PhotoLibrary.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int kPhotos = 200;
constexpr int kRounds = 3;
constexpr double kTarget = 1.5;

QStringList MakePhotos(const QString& folder) {
    const QString first = folder + "/photo-000.jpg";
    if (QProcess::execute("vips", {"black", first, "6000", "4000", "--bands", "3"}) != 0)
        return {};
    QStringList paths{first};
    for (int i = 1; i < kPhotos; ++i) {
        const QString path = folder + QString::asprintf("/photo-%03d.jpg", i);
        if (!QFile::copy(first, path))
            return {};
        paths << path;
    }
    return paths;
}

double RecordsAndPlanning(const QStringList& photos) {
    QElapsedTimer timer;
    timer.start();
    const QStringList others;
    CAttachOptionsDlg dlg(photos, {}, &others, nullptr);
    for (int i = 0; i < kMaxPresets; ++i) {
        dlg.m_nPresetWidths[i] = g_nPresetWidths[i];
        dlg.m_nPresetHeights[i] = g_nPresetHeights[i];
    }
    dlg.m_nPresetCount = kMaxPresets;
    dlg.m_nPresetIndex = 3;
    dlg.PlanPhotoSizes();
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    if (dlg.m_arrPhotos.size() != static_cast<std::size_t>(photos.size()) ||
        dlg.m_arrPhotos.back().nTargetWidth != 1024)
        return -1;
    return seconds;
}

double VipsHeader(const QStringList& photos) {
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start("vipsheader", photos);
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return -1;
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QTemporaryDir scratch;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : scratch.path();
    QDir().mkpath(folder);
    const QStringList photos = MakePhotos(folder);
    if (photos.isEmpty()) {
        std::fprintf(stderr, "cannot write the photos into %s\n", qPrintable(folder));
        return 1;
    }

    // The first round of ours includes starting the imaging library, as a call of the module
    // does; the best of the rounds is compared, and both are shown.
    double oursFirst = -1, ours = 1e9, reference = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        const double a = RecordsAndPlanning(photos);
        const double b = VipsHeader(photos);
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "a run failed\n");
            return 1;
        }
        if (round == 0)
            oursFirst = a;
        ours = std::min(ours, a);
        reference = std::min(reference, b);
    }
    const double ratio = ours / reference;
    std::printf("records + planning, %d photos of 24 MP: %.3f s (first round %.3f s)\n", kPhotos,
                ours, oursFirst);
    std::printf("vipsheader over the same files:         %.3f s\n", reference);
    std::printf("ratio %.2f (target <= %.1f): %s\n", ratio, kTarget,
                ratio <= kTarget ? "met" : "NOT met");
    return 0;
}
