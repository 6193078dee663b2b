// bench_resize_varied [work-folder]: ResizePhotos on a varied set of 73 photos (JPEGs of five
// contents at twelve sizes, PNG, TIFF, BMP, a phone's HEIC, AVIF and WebP, an EXIF-turned JPEG)
// shrunk into 1024 x 768, on its pool and on one worker, and the whole send from the host's call
// (its time from OK to the mail program, its process's peak), against as many vipsthumbnail
// processes at once as the process may use CPUs (xargs -P), each writing the format its source has,
// at the same size and quality. Best of three rounds each. Prints the time ratio (of the photo
// step's call, and of the module's whole process), the peak memory and whether the pool's copies
// are the one-worker run's, byte for byte.
#include "MeasuredRun.h"
#include "VariedPhotos.h"
#include "WholeSend.h"
#include "options/AttachOptionsDlg.h"
#include "photo/FitIntoBox.h"
#include "photo/PhotoLibrary.h"
#include "platform/base/FreedMemory.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sched.h>

namespace {

constexpr int kBoxWidth = 1024;
constexpr int kBoxHeight = 768;

int UsableCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// Where a module run writes how long the photo step's call took, when it is set.
constexpr char kCallTimeVariable[] = "OSTREL_BENCH_CALL_TIME";

// The module's side, in a child process: the photo step over every photo, on its own pool
// (workers 0) or one worker. With digestCopies, prints one digest over every copy's bytes, in
// order; the timed runs leave it out, as vipsthumbnail's are not timed reading their outputs.
// Whether every photo was shrunk, or went as it is only because its copy came out larger (a
// phone's AVIF can be smaller than a JPEG of a quarter of its pixels).
bool EveryPhotoShrunkOrSmaller(const CAttachOptionsDlg& dlg, const QStringList& photos) {
    const auto copies =
        std::count_if(dlg.m_arrResizedPhotos.cbegin(), dlg.m_arrResizedPhotos.cend(),
                      [&](const QString& path) { return !photos.contains(path); });
    const auto smaller = std::count_if(
        dlg.m_arrFullSize.cbegin(), dlg.m_arrFullSize.cend(),
        [](const FullSizeFile& file) { return file.nReasonId == IDS_FULL_SIZE_LARGER; });
    return copies + smaller == photos.size() && dlg.m_arrResizedPhotos.size() == photos.size();
}

int RunModule(int workers, bool digestCopies, const QStringList& photos) {
    // As every call of the module does first.
    platform::KeepLargeBlocksOutOfArenas();
    CAttachOptionsDlg dlg({}, {}, nullptr, nullptr);
    dlg.m_nResizeWorkers = workers;
    for (const QString& path : photos) {
        ZQPhotoBasic photo;
        if (!photo.Load(LibraryPath(path)))
            return 1;
        int width = 0, height = 0;
        photo.GetImageResolution(width, height);
        const PhotoSize target = FitIntoBox(width, height, kBoxWidth, kBoxHeight);
        dlg.m_arrPhotos.push_back({path, 0, width, height, target.nWidth, target.nHeight});
    }
    QElapsedTimer call;
    call.start();
    dlg.ResizePhotos();
    const double callSeconds = static_cast<double>(call.nsecsElapsed()) / 1e9;
    if (const QByteArray callTime = qgetenv(kCallTimeVariable); !callTime.isEmpty()) {
        QFile file(QFile::decodeName(callTime));
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray::number(callSeconds, 'f', 4));
    }
    if (!digestCopies)
        return EveryPhotoShrunkOrSmaller(dlg, photos) ? 0 : 1;
    QCryptographicHash digest(QCryptographicHash::Sha256);
    int copies = 0;
    for (const QString& copy : std::as_const(dlg.m_arrResizedPhotos)) {
        if (photos.contains(copy))
            continue; // went as it is
        QFile file(copy);
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        digest.addData(file.readAll());
        ++copies;
    }
    std::printf("%d copies %s\n", copies, digest.result().toHex().constData());
    return EveryPhotoShrunkOrSmaller(dlg, photos) ? 0 : 1;
}

// The module run's printed digest.
QByteArray ModuleDigest(const QString& self, int workers, const QStringList& photos) {
    QProcess process;
    process.start(self, QStringList{"--module-digest", QString::number(workers)} + photos);
    process.waitForFinished(600000);
    return process.readAllStandardOutput().trimmed();
}

// vipsthumbnail's output for a photo: the source's format, as the module writes it.
QString ThumbnailTarget(const QString& folder, const QString& photo) {
    const QString ext = QFileInfo(photo).suffix().toLower();
    if (ext == "jpg")
        return folder + "/%s.jpg[Q=95]";
    if (ext == "tif")
        return folder + "/%s.tif[compression=deflate,predictor=horizontal]";
    if (ext == "png")
        return folder + "/%s.png";
    if (ext == "heic" || ext == "avif" || ext == "webp")
        return folder + "/%s.jpg[Q=95]"; // a phone's formats are shrunk into JPEG
    return folder + "/%s.ppm";           // vips has no plain BMP writer; PPM is as plain
}

constexpr int kRounds = 3;
// The time a user spends in the dialog before OK in the second kind of whole send.
constexpr double kDialogSeconds = 5;

// The quicker of two runs, with the larger peak of the two: memory is not to be had by luck.
Measured Best(const Measured& kept, const Measured& next, bool first) {
    if (first)
        return next;
    Measured best = next.seconds < kept.seconds ? next : kept;
    best.ok = kept.ok && next.ok;
    best.peakKiB = std::max(kept.peakKiB, next.peakKiB);
    return best;
}

// The seconds a module run wrote, 0 when there are none.
double ReadSeconds(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toDouble() : 0;
}

void Report(const char* name, const Measured& m) {
    std::printf("%-38s %s %7.2f s  CPU %7.2f s  peak %6.1f MB\n", name, m.ok ? "ok  " : "FAIL",
                m.seconds, m.cpuSeconds, static_cast<double>(m.peakKiB) / 1024.0);
}

// A whole send's row: its time from OK to the mail program and its process's CPU time, each
// against vipsthumbnail's, with the targets.
void ReportWholeSend(const char* name, double okToMail, double wallTarget, const Measured& send,
                     const Measured& thumbnails) {
    const double wall = okToMail / thumbnails.seconds;
    const double cpu = send.cpuSeconds / thumbnails.cpuSeconds;
    std::printf("%s: OK to the mail program %.2f s, %.2fx vipsthumbnail's wall (target <= %.2f) "
                "%s; the process's CPU %.2f s, %.2fx vipsthumbnail's (target <= 0.90) %s; peak "
                "%.1f MB (target <= 400 MB) %s\n",
                name, okToMail, wall, wallTarget, wall <= wallTarget ? "met" : "MISSED",
                send.cpuSeconds, cpu, cpu <= 0.90 ? "met" : "MISSED",
                static_cast<double>(send.peakKiB) / 1024.0,
                send.peakKiB <= 400 * 1024 ? "met" : "MISSED");
}

} // namespace

int main(int argc, char** argv) {
    if (int sent = 0; RunWholeSendIfAsked(argc, argv, sent))
        return sent;
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() > 3 && (args[1] == "--module" || args[1] == "--module-digest"))
        return RunModule(args[2].toInt(), args[1] == "--module-digest", args.mid(3));

    QTemporaryDir scratch;
    const QString work = args.size() > 1 ? args[1] : scratch.path();
    const QString sources = work + "/sources", thumbnails = work + "/vips";
    QDir().mkpath(sources);
    QDir().mkpath(thumbnails);
    const QStringList photos = MakeVariedPhotos(sources);
    if (photos.isEmpty()) {
        std::fprintf(stderr, "cannot make the photos (libvips-tools and imagemagick?)\n");
        return 1;
    }
    const int cpus = UsableCpus();
    std::printf("%lld varied photos into %d x %d, quality 95, %d CPUs usable\n",
                static_cast<long long>(photos.size()), kBoxWidth, kBoxHeight, cpus);
    qputenv("TMPDIR", QFile::encodeName(work));

    // xargs reads one vipsthumbnail argument list a line.
    const QString list = work + "/thumbnails.txt";
    {
        QFile file(list);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        for (const QString& photo : photos)
            file.write(QFile::encodeName(QString("-s %1x%2 -o %3 %4\n")
                                             .arg(kBoxWidth)
                                             .arg(kBoxHeight)
                                             .arg(ThumbnailTarget(thumbnails, photo), photo)));
    }
    // The sources in the page cache for every contender.
    QProcess warm;
    warm.setStandardOutputFile(QProcess::nullDevice());
    warm.start("vipsheader", photos);
    warm.waitForFinished(600000);
    const QString self = QCoreApplication::applicationFilePath();
    // The machine may be shared: the two contenders take turns, and each keeps its best round.
    // The module's runs also say how long the photo step's call took: a host has its libraries
    // loaded and its photos listed before the step, where the child process loads them and
    // reads every header first.
    const QString callTimeFile = work + "/call-seconds";
    qputenv(kCallTimeVariable, QFile::encodeName(callTimeFile));
    Measured pool, thumbnailsAtOnce, send, sendAfterDialog;
    double poolCall = 0, okToMail = 0, okToMailAfterDialog = 0;
    for (int round = 0; round < kRounds; ++round) {
        const WholeSend whole = MeasureWholeSend(self, photos, work, 0);
        send = Best(send, whole.process, round == 0);
        okToMail = round == 0 ? whole.okToMailSeconds : std::min(okToMail, whole.okToMailSeconds);
        const WholeSend read = MeasureWholeSend(self, photos, work, kDialogSeconds);
        sendAfterDialog = Best(sendAfterDialog, read.process, round == 0);
        okToMailAfterDialog =
            round == 0 ? read.okToMailSeconds : std::min(okToMailAfterDialog, read.okToMailSeconds);
        QFile::remove(callTimeFile);
        const Measured ours = RunMeasured(self, QStringList{"--module", "0"} + photos);
        const double oursCall = ReadSeconds(callTimeFile);
        const Measured theirs = RunMeasured(
            "xargs", {"-a", list, "-P", QString::number(cpus), "-L", "1", "vipsthumbnail"});
        pool = Best(pool, ours, round == 0);
        poolCall = round == 0 ? oursCall : std::min(poolCall, oursCall);
        thumbnailsAtOnce = Best(thumbnailsAtOnce, theirs, round == 0);
    }
    qunsetenv(kCallTimeVariable);
    const Measured inTurn = RunMeasured(self, QStringList{"--module", "1"} + photos);
    Report("whole send (SendPicByEmail)", send);
    Report(qPrintable(QString("whole send, %1 s in the dialog").arg(kDialogSeconds)),
           sendAfterDialog);
    Report("ResizePhotos (pool)", pool);
    Report(qPrintable(QString("vipsthumbnail (xargs -P %1)").arg(cpus)), thumbnailsAtOnce);
    Report("ResizePhotos (one worker)", inTurn);
    if (!pool.ok || !thumbnailsAtOnce.ok || !inTurn.ok || !send.ok || !sendAfterDialog.ok)
        return 1;
    const QByteArray poolDigest = ModuleDigest(self, 0, photos);
    const QByteArray oneDigest = ModuleDigest(self, 1, photos);
    const double ratio = pool.seconds / thumbnailsAtOnce.seconds;
    const double callRatio = poolCall / thumbnailsAtOnce.seconds;
    const double peakMB = static_cast<double>(pool.peakKiB) / 1024.0;
    std::printf("pool's call of the photo step: %.2f s of its process's %.2f s\n", poolCall,
                pool.seconds);
    std::printf("pool vs vipsthumbnail xargs -P %d: %.2fx time, the call (target <= 0.80) %s; "
                "%.2fx the whole process\n",
                cpus, callRatio, callRatio <= 0.80 && poolCall > 0 ? "met" : "MISSED", ratio);
    ReportWholeSend("whole send, OK at once", okToMail, 0.90, send, thumbnailsAtOnce);
    ReportWholeSend(qPrintable(QString("whole send, %1 s in the dialog").arg(kDialogSeconds)),
                    okToMailAfterDialog, 0.60, sendAfterDialog, thumbnailsAtOnce);
    std::printf("pool peak memory: %.1f MB (target <= 400 MB) %s\n", peakMB,
                peakMB <= 400 ? "met" : "MISSED");
    std::printf("pool vs one worker: %.2fx faster; copies %s\n", inTurn.seconds / pool.seconds,
                poolDigest == oneDigest && !poolDigest.isEmpty() ? "byte-identical" : "DIFFER");
    return 0;
}
