// bench_resize [work-folder]: ResizePhotos on 50 photos of 6000 x 4000 to 1024 x 768, against
// vipsthumbnail and ImageMagick's convert on the same files, sizes and quality. Each contender
// runs in a process of its own, so that wall time and peak memory are measured alike.
#include "MeasuredRun.h"
#include "options/AttachOptionsDlg.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace {

constexpr int kPhotos = 50;
constexpr int kSourceWidth = 6000;
constexpr int kSourceHeight = 4000;
constexpr int kTargetWidth = 1024;
constexpr int kTargetHeight = 768;

bool Run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(600000))
        return false;
    if (output)
        *output = process.readAll();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A photo-like 24 MP JPEG: smoothed noise in three differently weighted bands.
bool MakePhotos(const QString& folder, QStringList& photos) {
    const QString noise = folder + "/noise.v", smooth = folder + "/smooth.v",
                  colour = folder + "/colour.v", first = folder + "/photo-00.jpg";
    if (!Run("vips", {"gaussnoise", noise, QString::number(kSourceWidth),
                      QString::number(kSourceHeight), "--sigma", "40", "--mean", "128"}) ||
        !Run("vips", {"gaussblur", noise, smooth, "1.5"}) ||
        !Run("vips", {"linear", smooth, colour, "1 0.7 1.3", "0 40 -30", "--uchar"}) ||
        !Run("vips", {"copy", colour, first + "[Q=90]"}))
        return false;
    QFile::remove(noise);
    QFile::remove(smooth);
    QFile::remove(colour);
    photos = {first};
    for (int k = 1; k < kPhotos; ++k) {
        const QString copy = folder + QString::asprintf("/photo-%02d.jpg", k);
        if (!QFile::copy(first, copy))
            return false;
        photos.append(copy);
    }
    return true;
}

// The real ImageMagick: /usr/local/bin/convert may be a stand-in script, so take the installed
// program and check that it says it is ImageMagick.
QString RealConvert() {
    for (const QString& candidate :
         {QStringLiteral("/usr/bin/magick"), QStringLiteral("/usr/bin/convert-im6.q16"),
          QFileInfo("/usr/bin/convert").canonicalFilePath()}) {
        QByteArray version;
        if (!candidate.isEmpty() && QFileInfo(candidate).isExecutable() &&
            Run(candidate, {"-version"}, &version) && version.contains("ImageMagick"))
            return candidate;
    }
    return {};
}

// The module's side, in a child process: the dialog's photo step over every photo.
int RunModule(const QStringList& photos) {
    CAttachOptionsDlg dlg({}, {}, nullptr, nullptr);
    for (const QString& photo : photos)
        dlg.m_arrPhotos.push_back(
            {photo, 0, kSourceWidth, kSourceHeight, kTargetWidth, kTargetHeight});
    dlg.ResizePhotos();
    std::printf("%lld copies\n", static_cast<long long>(dlg.m_arrResizedPhotos.size()));
    return dlg.m_arrResizedPhotos.size() == photos.size() ? 0 : 1;
}

void Report(const char* name, const Measured& m) {
    std::printf("%-16s %s  %7.2f s  peak %6.1f MB\n", name, m.ok ? "ok  " : "FAIL", m.seconds,
                static_cast<double>(m.peakKiB) / 1024.0);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() > 2 && args[1] == "--module")
        return RunModule(args.mid(2));

    QTemporaryDir scratch;
    const QString work = args.size() > 1 ? args[1] : scratch.path();
    const QString sources = work + "/sources", vipsOut = work + "/vips", imOut = work + "/im";
    QDir().mkpath(sources);
    QDir().mkpath(vipsOut);
    QDir().mkpath(imOut);
    QStringList photos;
    if (!MakePhotos(sources, photos)) {
        std::fprintf(stderr, "cannot make the photos (is libvips-tools installed?)\n");
        return 1;
    }
    const QString convert = RealConvert();
    if (convert.isEmpty()) {
        std::fprintf(stderr, "ImageMagick's convert is not installed\n");
        return 1;
    }
    std::printf("%d photos of %d x %d to %d x %d, quality 95; ImageMagick: %s\n", kPhotos,
                kSourceWidth, kSourceHeight, kTargetWidth, kTargetHeight, qPrintable(convert));
    // The module's copies go into the work folder's file system, like the others' outputs.
    qputenv("TMPDIR", QFile::encodeName(work));

    const QString size = QString::asprintf("%dx%d!", kTargetWidth, kTargetHeight);
    // One warm-up read of the sources, so no contender pays for the disk.
    Run("vipsheader", photos);
    const Measured module =
        RunMeasured(QCoreApplication::applicationFilePath(), QStringList{"--module"} + photos);
    const Measured thumbnail = RunMeasured(
        "vipsthumbnail", QStringList{"-s", size, "-o", vipsOut + "/%s.jpg[Q=95]"} + photos);
    QList<QStringList> convertRuns;
    for (const QString& photo : photos)
        convertRuns.append(
            {photo, "-resize", size, "-quality", "95", imOut + '/' + QFileInfo(photo).fileName()});
    const Measured magick = RunMeasuredSeries(convert, convertRuns);

    Report("ResizePhotos", module);
    Report("vipsthumbnail", thumbnail);
    Report("convert", magick);
    if (!module.ok || !thumbnail.ok || !magick.ok)
        return 1;
    const double vsThumbnail = module.seconds / thumbnail.seconds;
    const double vsConvert = magick.seconds / module.seconds;
    const double memory = static_cast<double>(module.peakKiB) / 1024.0;
    std::printf("time vs vipsthumbnail: %.2f (target <= 1.10) %s\n", vsThumbnail,
                vsThumbnail <= 1.10 ? "met" : "MISSED");
    std::printf("speed-up vs convert:   %.2fx (target >= 4x) %s\n", vsConvert,
                vsConvert >= 4.0 ? "met" : "MISSED");
    std::printf("peak memory vs vipsthumbnail: %.2f; vs convert: %.2f\n",
                static_cast<double>(module.peakKiB) / static_cast<double>(thumbnail.peakKiB),
                static_cast<double>(module.peakKiB) / static_cast<double>(magick.peakKiB));
    std::printf("peak memory: %.1f MB (target < 150 MB) %s\n", memory,
                memory < 150.0 ? "met" : "MISSED");
    return 0;
}
