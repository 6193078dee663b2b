// bench_resize [work-folder]: ResizePhotos on 50 photos of 6000 x 4000 to 1024 x 768, on its
// pool and one photo after another, against vipsthumbnail (one process after another, and as
// many at once as there are cores, through xargs -P) and ImageMagick's convert on the same
// files, sizes and quality. Each contender runs in processes of its own, so that wall time and
// peak memory are measured alike.
#include "MeasuredRun.h"
#include "options/AttachOptionsDlg.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int kPhotos = 50;
constexpr int kSourceWidth = 6000;
constexpr int kSourceHeight = 4000;
constexpr int kTargetWidth = 1024;
constexpr int kTargetHeight = 768;
// Peak memory of the one-at-a-time step as measured before the pool came, on the same batch.
constexpr double kOneAtATimeBaselineMB = 126.0;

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

// The module's side, in a child process: the dialog's photo step over every photo, on as many
// threads as it chooses (workers 0) or one photo after another (workers 1).
int RunModule(int workers, const QStringList& photos) {
    CAttachOptionsDlg dlg({}, {}, nullptr, nullptr);
    dlg.m_nResizeWorkers = workers;
    for (const QString& photo : photos)
        dlg.m_arrPhotos.push_back(
            {photo, 0, kSourceWidth, kSourceHeight, kTargetWidth, kTargetHeight});
    dlg.ResizePhotos();
    std::printf("%lld copies\n", static_cast<long long>(dlg.m_arrResizedPhotos.size()));
    return dlg.m_arrResizedPhotos.size() == photos.size() ? 0 : 1;
}

void Report(const char* name, const Measured& m) {
    std::printf("%-26s %s  %7.2f s  peak %6.1f MB\n", name, m.ok ? "ok  " : "FAIL", m.seconds,
                static_cast<double>(m.peakKiB) / 1024.0);
}

double MB(const Measured& m) {
    return static_cast<double>(m.peakKiB) / 1024.0;
}

const char* Verdict(bool met) {
    return met ? "met" : "MISSED";
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    // bench_resize --module WORKERS PHOTO...: the module's run (0 workers: its own choice).
    if (args.size() > 3 && args[1] == "--module")
        return RunModule(args[2].toInt(), args.mid(3));

    QTemporaryDir scratch;
    const QString work = args.size() > 1 ? args[1] : scratch.path();
    const QString sources = work + "/sources", vipsOut = work + "/vips", xargsOut = work + "/xargs",
                  imOut = work + "/im";
    for (const QString& folder : {sources, vipsOut, xargsOut, imOut})
        QDir().mkpath(folder);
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
    const int cores = std::max(1, QThread::idealThreadCount());
    std::printf("%d photos of %d x %d to %d x %d, quality 95, %d cores; ImageMagick: %s\n", kPhotos,
                kSourceWidth, kSourceHeight, kTargetWidth, kTargetHeight, cores,
                qPrintable(convert));
    // The module's copies go into the work folder's file system, like the others' outputs.
    qputenv("TMPDIR", QFile::encodeName(work));

    const QString size = QString::asprintf("%dx%d!", kTargetWidth, kTargetHeight);
    // One warm-up read of the sources, so no contender pays for the disk.
    Run("vipsheader", photos);
    const QString self = QCoreApplication::applicationFilePath();
    const Measured pool = RunMeasured(self, QStringList{"--module", "0"} + photos);
    const Measured inTurn = RunMeasured(self, QStringList{"--module", "1"} + photos);
    QList<QStringList> thumbnailRuns;
    QList<QStringList> convertRuns;
    for (const QString& photo : photos) {
        thumbnailRuns.append({"-s", size, "-o", vipsOut + "/%s.jpg[Q=95]", photo});
        convertRuns.append(
            {photo, "-resize", size, "-quality", "95", imOut + '/' + QFileInfo(photo).fileName()});
    }
    const Measured thumbnail = RunMeasuredSeries("vipsthumbnail", thumbnailRuns);
    const QString list = work + "/photos.txt";
    {
        QFile file(list);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        for (const QString& photo : photos)
            file.write(QFile::encodeName(photo) + '\n');
    }
    const Measured thumbnailsAtOnce =
        RunMeasured("xargs", {"-a", list, "-d", "\n", "-P", QString::number(cores), "-n", "1",
                              "vipsthumbnail", "-s", size, "-o", xargsOut + "/%s.jpg[Q=95]"});
    const Measured magick = RunMeasuredSeries(convert, convertRuns);

    Report("ResizePhotos (pool)", pool);
    Report("ResizePhotos (in turn)", inTurn);
    Report("vipsthumbnail (in turn)", thumbnail);
    Report(qPrintable(QString("vipsthumbnail (xargs -P %1)").arg(cores)), thumbnailsAtOnce);
    Report("convert (in turn)", magick);
    if (!pool.ok || !inTurn.ok || !thumbnail.ok || !thumbnailsAtOnce.ok || !magick.ok)
        return 1;

    const double vsThumbnail = pool.seconds / thumbnail.seconds;
    const double vsAtOnce = pool.seconds / thumbnailsAtOnce.seconds;
    std::printf("pool vs vipsthumbnail in turn: %.2fx time (target <= 0.30 on 4+ cores) %s\n",
                vsThumbnail, cores < 4 ? "n/a, fewer than 4 cores" : Verdict(vsThumbnail <= 0.30));
    std::printf("pool vs vipsthumbnail xargs -P: %.2fx time (target <= 1.00) %s\n", vsAtOnce,
                Verdict(vsAtOnce <= 1.00));
    std::printf("pool vs in turn: %.2fx faster; convert vs pool: %.2fx slower\n",
                inTurn.seconds / pool.seconds, magick.seconds / pool.seconds);
    std::printf("pool peak memory: %.1f MB on %d cores (target <= 400 MB) %s\n", MB(pool), cores,
                Verdict(MB(pool) <= 400.0));
    const double vsBaseline = MB(inTurn) / kOneAtATimeBaselineMB;
    std::printf("in-turn peak memory: %.1f MB, %.2fx the %.0f MB measured before the pool "
                "(target within 10%%) %s\n",
                MB(inTurn), vsBaseline, kOneAtATimeBaselineMB, Verdict(vsBaseline <= 1.10));
    std::printf("peak memory vs vipsthumbnail: %.2f; vs convert: %.2f\n", MB(pool) / MB(thumbnail),
                MB(pool) / MB(magick));
    return 0;
}
