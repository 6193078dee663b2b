// bench_message_size [work-folder]: the message size the options dialog predicts against the
// encoded message the mail program gets, for every preset with and without compression, on
// varied photos (JPEG, PNG, TIFF, and a phone's HEIC, AVIF and WebP, of several contents and
// sizes; the shrunk photos' estimate beside each kind alone) and AVI clips (moving, still,
// detailed, and raw palette, RGB24 and 15-bit ones); then, with 20 photos and every clip, the
// time the dialog takes to open and to follow each choice on the user-interface thread, against
// vipsheader over the same photos, and the time the trials take in the background, against
// vipsthumbnail making the same copies.
#include "mail/MessageSize.h"
#include "options/AttachOptionsDlg.h"
#include "platform/ui/ResourceContext.h"
#include "platform/ui/ResourceLibrary.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>

namespace {

constexpr double kAccuracyTarget = 0.10;
constexpr double kEstimateTarget = 0.15;
constexpr double kOpenBudgetMs = 150;
constexpr double kUpdateBudgetMs = 100;

// The mail program: records the size of every attachment it is handed while they exist.
constexpr char kRecorder[] = R"(#!/usr/bin/perl
use strict;
use warnings;
(my $dir = $0) =~ s{/[^/]*$}{};
my ($query) = ($ARGV[0] // '') =~ /\?(.*)$/s;
open(my $out, '>>', "$dir/mailed") or die;
my @sizes;
for my $field (split /&/, $query // '') {
    next unless $field =~ s/^attach=//;
    $field =~ s/%([0-9A-Fa-f]{2})/chr(hex($1))/ge;
    push @sizes, ((-s $field) // -1);
}
print $out join(' ', @sizes), "\n";
close $out;
)";

// Waits without a time limit, drops the program's standard output and passes its error output
// through. A program that cannot be started, crashes or exits with a code other than 0 gives
// false.
bool Run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    // The exit status is tested before the exit code because the code has no meaning after a
    // crash.
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// A photo of the given content; the extension names the format. A phone's formats are coded
// from a PNG of it at the quality a phone uses.
bool MakePhoto(const QString& path, const QString& content, int width, int height) {
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == "heic" || ext == "avif" || ext == "webp") {
        const QString png = path + ".png";
        const bool ok = MakePhoto(png, content, width, height) &&
                        Run("vips", {"copy", png, path + (ext == "webp" ? "[Q=85]" : "[Q=80]")});
        QFile::remove(png);
        return ok;
    }
    const QString raw = path + ".v";
    const QString w = QString::number(width), h = QString::number(height);
    bool ok = false;
    if (content == "noise") {
        ok = Run("vips", {"gaussnoise", raw, w, h, "--mean", "128", "--sigma", "40"});
    } else if (content == "zone") {
        ok = Run("vips", {"zone", raw, w, h});
    } else if (content == "sines") {
        ok = Run("vips", {"sines", raw, w, h, "--hfreq", "3", "--vfreq", "2"});
    } else { // a photograph-like scene: smooth light with fine grain
        ok = Run("convert", {"-size", w + "x" + h, "plasma:fractal", "-attenuate", "0.3", "+noise",
                             "Gaussian", path});
        return ok;
    }
    ok = ok && Run("vips", {"linear", raw, raw + "2.v", "127", "128", "--uchar"}) &&
         Run("vips", {"bandjoin_const", raw + "2.v", path, "128 90"});
    QFile::remove(raw);
    QFile::remove(raw + "2.v");
    return ok;
}

// A clip with sound; coding is ffmpeg's options for its pictures.
bool MakeClip(const QString& path, const QString& source, int seconds, const QStringList& coding) {
    return Run("ffmpeg",
               QStringList{"-v", "error", "-y", "-f", "lavfi", "-i", source, "-f", "lavfi", "-i",
                           "sine=frequency=330:sample_rate=22050", "-t", QString::number(seconds)} +
                   coding + QStringList{"-c:a", "pcm_s16le", path});
}

// The preset is a zero-based row of the dialog's combo box, and the printed tables look its name
// up at preset + 1: 3 is shown as 1024x768, -1 as "as is".
struct Choice {
    int preset; // -1: photos as they are
    bool compress;
};

// The dialog as a user runs it: makes the choice, waits for the prediction, then sends (or
// cancels). Answers the predicted bytes; the times on the user-interface thread are kept.
struct DialogRun {
    int64_t predicted = -1;
    int64_t estimate = -1; // the shrunk photos' estimate shown then
    int fullSize = 0;      // files named as going at their original size
    double openMs = 0;     // construction and initialisation, until the window can show
    double updateMs = 0;   // the slowest of the choices
    double trialsMs = 0;   // until every trial the choice needs has reported
};

// Borrows a clock that the caller has started before construction, so that one reading covers the
// constructor and the initialisation. The clock has to outlive the dialog.
class TimedDialog : public CAttachOptionsDlg {
public:
    TimedDialog(const QStringList& photos, const QStringList& videos, const QStringList* others,
                QElapsedTimer& clock)
        : CAttachOptionsDlg(photos, videos, others, nullptr), m_clock(clock) {}
    double initialisedMs = 0;

protected:
    bool OnInitDialog() override {
        const bool result = CAttachOptionsDlg::OnInitDialog();
        // Read after the base class has finished, so its whole initialisation is counted;
        // nanoseconds / 1e6 gives milliseconds.
        initialisedMs = static_cast<double>(m_clock.nsecsElapsed()) / 1e6;
        return result;
    }

private:
    QElapsedTimer& m_clock;
};

double TimeMs(const std::function<void()>& action) {
    QElapsedTimer timer;
    timer.start();
    action();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

DialogRun RunDialog(const QStringList& photos, const QStringList& videos, const QStringList& others,
                    const Choice& choice, bool send) {
    DialogRun run;
    QElapsedTimer clock;
    clock.start();
    TimedDialog dlg(photos, videos, &others, clock);
    QTimer poll;
    bool done = false;
    // A message box on the way to the mail program is shown here and answered with OK. It comes
    // up while the choice below is being sent, so a timer of its own answers it.
    QTimer boxes;
    QObject::connect(&boxes, &QTimer::timeout, [&run] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            std::fprintf(stderr, "message box: %s\n", qPrintable(box->text()));
            // The box of files at their original size names one on each line after its first.
            run.fullSize += static_cast<int>(box->text().count(u'\n'));
            box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
        }
    });
    boxes.start(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done || QApplication::activeModalWidget() != dlg.GetWindow())
            return;
        done = true;
        QWidget* window = dlg.GetWindow();
        auto click = [window](int id) {
            if (auto* b = qobject_cast<QAbstractButton*>(platform::FindControl(window, id)))
                b->click();
        };
        // The dialog opens with the last send's choices: a check box is clicked only when it
        // is not as the choice wants it.
        auto setCheck = [window](int id, bool checked) {
            auto* b = qobject_cast<QAbstractButton*>(platform::FindControl(window, id));
            if (b && b->isChecked() != checked)
                b->click();
        };
        QElapsedTimer trials;
        trials.start();
        run.updateMs = std::max(run.updateMs,
                                TimeMs([&] { setCheck(IDC_RESIZE_PHOTOS, choice.preset >= 0); }));
        if (choice.preset >= 0) {
            auto* combo = qobject_cast<QComboBox*>(platform::FindControl(window, IDC_PRESETS));
            run.updateMs = std::max(run.updateMs, TimeMs([&] {
                                        combo->setCurrentIndex(choice.preset);
                                        emit combo->activated(choice.preset);
                                    }));
        }
        run.updateMs =
            std::max(run.updateMs, TimeMs([&] { setCheck(IDC_COMPRESS_VIDEOS, choice.compress); }));
        while (!dlg.m_bMessageSizeKnown)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        run.trialsMs = static_cast<double>(trials.nsecsElapsed()) / 1e6;
        run.predicted = dlg.m_nMessageSize;
        run.estimate = dlg.m_nEstimatedSize;
        click(send ? platform::IDOK : platform::IDCANCEL);
    });
    poll.start(1);
    dlg.DoModal();
    run.openMs = dlg.initialisedMs;
    return run;
}

// Answers one entry per non-empty line, each holding that message's attachment sizes: "1200 450"
// becomes {1200, 450}. The empty piece after the last line break is skipped, and so is the blank
// line of a message without attachments. A file that cannot be opened gives an empty list, just as
// if nothing was mailed.
QList<std::vector<int64_t>> Mailed(const QString& file) {
    QList<std::vector<int64_t>> messages;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return messages;
    for (const QByteArray& line : in.readAll().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        std::vector<int64_t> sizes;
        for (const QByteArray& size : line.split(' '))
            sizes.push_back(size.toLongLong());
        messages.append(sizes);
    }
    return messages;
}

// Takes the smallest result, the round least disturbed by other work on the machine. The start
// value of 1e18 would come back unchanged for zero rounds.
double BestOf(int rounds, const std::function<double()>& measure) {
    double best = 1e18;
    for (int i = 0; i < rounds; ++i)
        best = std::min(best, measure());
    return best;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir scratch;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : scratch.path();
    QDir().mkpath(folder + "/mail");
    QDir().mkpath(folder + "/config");
    // A mail program of our own, no size limit (no question between dialog and mail), and this
    // run's own temporary folder.
    const QString recorder = folder + "/mail/recorder";
    QFile script(recorder);
    if (!script.open(QIODevice::WriteOnly) || script.write(kRecorder) < 0)
        return 1;
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("MAILER", recorder.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (folder + "/config").toLocal8Bit());
    QFile conf(folder + "/config/ostrel/ostrel.conf");
    QDir().mkpath(folder + "/config/ostrel");
    if (!conf.open(QIODevice::WriteOnly) || conf.write("[Mail]\nSizeLimitMB=0\n") < 0)
        return 1;
    conf.close();

    QApplication application(argc, argv);
    platform::ResourceLibrary resources;
    if (!resources.Load(QStringLiteral(OSTREL_OUT_DIR "/OstrelU.rpk"))) {
        std::fprintf(stderr, "cannot load the resource library\n");
        return 1;
    }
    platform::ResourceContext::SetModuleLibrary(&resources);

    // The varied set: every format in several contents and sizes, clips of three kinds.
    struct PhotoRecipe {
        const char* name;
        const char* content;
        int width, height;
    };
    const PhotoRecipe photoRecipes[] = {
        {"scene.jpg", "scene", 3000, 2000},
        {"grain.jpg", "noise", 2400, 1800},
        {"rings.jpg", "zone", 1600, 1200},
        {"waves.png", "sines", 2000, 1500},
        {"scene.png", "scene", 1800, 1350},
        {"grain.tif", "noise", 1700, 1300},
        {"scene.tif", "scene", 2048, 1536},
        {"portrait.jpg", "scene", 1500, 2000},
        // A phone's photos.
        {"phone.heic", "scene", 4032, 3024},
        {"portrait.heic", "scene", 1512, 2016},
        {"grain.avif", "noise", 1600, 1200},
        {"scene.avif", "scene", 2400, 1800},
        {"scene.webp", "scene", 3000, 2250},
        {"waves.webp", "sines", 1800, 1350},
    };
    QStringList photos;
    for (const PhotoRecipe& recipe : photoRecipes) {
        const QString path = folder + '/' + recipe.name;
        if (!MakePhoto(path, recipe.content, recipe.width, recipe.height)) {
            std::fprintf(stderr, "cannot make %s\n", recipe.name);
            return 1;
        }
        photos.append(path);
    }
    QStringList videos;
    struct ClipRecipe {
        const char* name;
        const char* source;
        QStringList coding;
    };
    const QStringList mjpeg = {"-c:v", "mjpeg", "-q:v", "5"};
    const auto raw = [](const char* format) {
        return QStringList{"-c:v", "rawvideo", "-pix_fmt", format};
    };
    // A camera's grain over moving pictures, as the raw clips of a capture card have it.
    const char* grainy = "testsrc2=s=320x240:r=25,noise=alls=10:allf=t";
    const ClipRecipe clipRecipes[] = {
        {"moving.avi", "testsrc2=s=320x240:r=25", mjpeg},
        {"still.avi", "smptebars=s=320x240:r=25", mjpeg},
        {"detail.avi", "mandelbrot=s=320x240:r=25", mjpeg},
        {"palette.avi", "mandelbrot=s=320x240:r=25", raw("pal8")},
        {"rgb24.avi", grainy, raw("bgr24")},
        {"rgb15.avi", "smptebars=s=320x240:r=25", raw("rgb555le")},
        {"phone.mov", "testsrc2=s=640x360:r=30", mjpeg}, // becomes an H.264 MP4 copy
    };
    for (const auto& [name, source, coding] : clipRecipes) {
        const QString path = folder + '/' + name;
        if (!MakeClip(path, source, 4, coding)) {
            std::fprintf(stderr, "cannot make %s\n", name);
            return 1;
        }
        videos.append(path);
    }
    const QString notes = folder + "/notes.pdf";
    {
        QFile file(notes);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        QByteArray text;
        for (int i = 0; i < 20000; ++i)
            text += QByteArray::number(i * 7919) + ' ';
        file.write(text);
    }
    const QStringList others{notes};

    // Accuracy: the prediction against the encoded message the mail program got.
    std::printf("%-8s %-10s %12s %12s %8s\n", "preset", "videos", "predicted", "real", "ratio");
    double worst = 0;
    const char* presetNames[] = {"as is", "320x240", "640x480", "800x600", "1024x768", "1600x1200"};
    const QString mailed = folder + "/mail/mailed";
    // One send through the dialog: the prediction and the real size of the one message, or
    // nothing when the message did not arrive.
    // ...and the shrunk photos' estimate beside what the photos weighed (the message's first
    // attachments).
    struct Measured {
        int64_t predicted, real, estimate, photosReal;
        int fullSize;
    };
    const auto measure = [&mailed](const QStringList& somePhotos, const QStringList& someVideos,
                                   const QStringList& someOthers,
                                   const Choice& choice) -> std::optional<Measured> {
        QFile::remove(mailed);
        const DialogRun run = RunDialog(somePhotos, someVideos, someOthers, choice, true);
        const QList<std::vector<int64_t>> messages = Mailed(mailed);
        if (messages.size() != 1 || run.predicted < 0) {
            std::fprintf(stderr, "the message did not arrive\n");
            return std::nullopt;
        }
        const std::vector<int64_t>& sizes = messages[0];
        int64_t photosReal = 0;
        for (qsizetype i = 0; i < somePhotos.size() && i < qsizetype(sizes.size()); ++i)
            photosReal += sizes[static_cast<std::size_t>(i)];
        return Measured{run.predicted, EncodedMessageSize(sizes), run.estimate, photosReal,
                        run.fullSize};
    };
    const auto predictedAndReal =
        [&measure](const QStringList& somePhotos, const QStringList& someVideos,
                   const QStringList& someOthers,
                   const Choice& choice) -> std::optional<std::pair<int64_t, int64_t>> {
        const std::optional<Measured> m = measure(somePhotos, someVideos, someOthers, choice);
        return m ? std::optional(std::pair{m->predicted, m->real}) : std::nullopt;
    };
    for (int preset = -1; preset < 5; ++preset) {
        for (const bool compress : {false, true}) {
            const auto sizes = predictedAndReal(photos, videos, others, {preset, compress});
            if (!sizes)
                return 1;
            const auto [predicted, real] = *sizes;
            const double ratio = static_cast<double>(predicted) / static_cast<double>(real);
            worst = std::max(worst, std::fabs(ratio - 1));
            std::printf("%-8s %-10s %12lld %12lld %8.3f\n", presetNames[preset + 1],
                        compress ? "compressed" : "as is", static_cast<long long>(predicted),
                        static_cast<long long>(real), ratio);
        }
    }
    // Each kind alone, so that the large photos do not hide how well the rest is predicted.
    struct Alone {
        const char* what;
        QStringList photos, videos;
        Choice choice;
    };
    std::vector<Alone> alone;
    for (const char* ext : {".jpg", ".png", ".tif", ".heic", ".avif", ".webp"}) {
        QStringList some;
        for (const QString& photo : photos)
            if (photo.endsWith(QLatin1String(ext)))
                some.append(photo);
        for (int preset = 0; preset < 5; ++preset)
            alone.push_back({ext, some, {}, {preset, false}});
    }
    for (const QString& video : videos)
        alone.push_back({"", {}, {video}, {-1, true}});
    double worstEstimate = 0;
    for (const Alone& a : alone) {
        const std::optional<Measured> m = measure(a.photos, a.videos, {}, a.choice);
        if (!m)
            return 1;
        const double ratio = static_cast<double>(m->predicted) / static_cast<double>(m->real);
        worst = std::max(worst, std::fabs(ratio - 1));
        const QString what = a.videos.isEmpty() ? QString::fromLatin1(a.what) + " photos only"
                                                : QFileInfo(a.videos[0]).fileName() + " only";
        std::printf("%-8s %-10s %12lld %12lld %8.3f   (%s", presetNames[a.choice.preset + 1],
                    a.choice.compress ? "compressed" : "as is",
                    static_cast<long long>(m->predicted), static_cast<long long>(m->real), ratio,
                    qPrintable(what));
        if (!a.photos.isEmpty()) {
            const double estimate =
                static_cast<double>(m->estimate) / static_cast<double>(m->photosReal);
            worstEstimate = std::max(worstEstimate, std::fabs(estimate - 1));
            std::printf("; estimate %lld for photos of %lld, ratio %.3f; %d of %d at full size",
                        static_cast<long long>(m->estimate), static_cast<long long>(m->photosReal),
                        estimate, m->fullSize, static_cast<int>(a.photos.size()));
        }
        std::printf(")\n");
    }
    std::printf("worst deviation %.1f %% (target <= %.0f %%): %s\n", worst * 100,
                kAccuracyTarget * 100, worst <= kAccuracyTarget ? "met" : "NOT met");
    std::printf(
        "worst deviation of the shrunk photos' estimate %.1f %% (target <= %.0f %%): %s\n\n",
        worstEstimate * 100, kEstimateTarget * 100,
        worstEstimate <= kEstimateTarget ? "met" : "NOT met");

    // Cost: 20 photos (the set, more of each kind) and every clip.
    QStringList many;
    for (int i = 0; many.size() < 20; ++i) {
        const PhotoRecipe& recipe = photoRecipes[i % std::size(photoRecipes)];
        const QString path = folder + QString::asprintf("/more-%02d-", i) + recipe.name;
        if (!MakePhoto(path, recipe.content, recipe.width - 16 * i, recipe.height - 12 * i))
            return 1;
        many.append(path);
    }
    DialogRun slowest;
    double trials = 1e18;
    for (int round = 0; round < 3; ++round) {
        const DialogRun run = RunDialog(many, videos, others, {3, true}, false);
        slowest.openMs = round == 0 ? run.openMs : std::min(slowest.openMs, run.openMs);
        slowest.updateMs = round == 0 ? run.updateMs : std::min(slowest.updateMs, run.updateMs);
        trials = std::min(trials, run.trialsMs);
    }
    const double header = BestOf(3, [&] { return TimeMs([&] { Run("vipsheader", many); }); });
    // vipsthumbnail making every preset's copy of every photo: the trials' work, by the tool.
    const double thumbnails = BestOf(1, [&] {
        return TimeMs([&] {
            for (const char* size : {"320x240", "640x480", "800x600", "1024x768", "1600x1200"})
                Run("vipsthumbnail",
                    QStringList{"-s", size, "-o", folder + "/thumb-%s.jpg[Q=95]"} + many);
        });
    });
    std::printf("20 photos, %d videos: dialog open %.1f ms (budget %.0f ms: %s), vipsheader over "
                "the photos %.1f ms, ratio %.2f\n",
                int(videos.size()), slowest.openMs, kOpenBudgetMs,
                slowest.openMs <= kOpenBudgetMs ? "met" : "NOT met", header,
                slowest.openMs / header);
    std::printf("slowest choice on the user-interface thread %.2f ms (budget %.0f ms: %s)\n",
                slowest.updateMs, kUpdateBudgetMs,
                slowest.updateMs <= kUpdateBudgetMs ? "met" : "NOT met");
    std::printf("trials in the background until the size is known %.0f ms; vipsthumbnail "
                "making every preset's copy %.0f ms, ratio %.2f\n",
                trials, thumbnails, trials / thumbnails);
    platform::ResourceContext::SetModuleLibrary(nullptr);
    return 0;
}
