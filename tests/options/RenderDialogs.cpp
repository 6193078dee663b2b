// ostrel-render-dialogs [folder]: draws the options and progress dialogs, filled with sample
// attachments, into 101.png and 104.png (English) and 101-de.png and 104-de.png (German) so their
// look can be reviewed without a desktop; and, with attachments over the mail size limit, the
// options dialog and the question that follows it into 101-over.png and question.png; the box of
// sixty photos going at their original size into fullsize.png, and the box after a stopped
// compression into stopped.png (German: -de before .png).
#include "common/FullSizeFiles.h"
#include "mail/ChooseMessages.h"
#include "options/AttachOptionsDlg.h"
#include "platform/ui/QtTranslations.h"
#include "platform/ui/ResourceContext.h"
#include "platform/ui/ResourceLibrary.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {

bool Grab(QWidget* window, const QString& path) {
    window->adjustSize();
    window->show();
    QApplication::processEvents();
    const bool saved = window->grab().save(path);
    if (saved)
        std::printf("wrote %s (%dx%d)\n", qPrintable(path), window->width(), window->height());
    return saved;
}

// Once the dialog's window is up, draws it into target and cancels the dialog.
void SnapshotWhenShown(platform::ResourceDialog* dialog, const QString& target, bool* ok) {
    QTimer::singleShot(0, dialog->GetWindow(), [dialog, target, ok] {
        *ok = Grab(dialog->GetWindow(), target);
        dialog->EndDialog(platform::IDCANCEL);
    });
}

// Shows the dialog's window just long enough to draw it, then cancels.
class OptionsSnapshot : public CAttachOptionsDlg {
public:
    OptionsSnapshot(const QStringList& photos, const QStringList& videos, const QStringList* others,
                    QString target)
        : CAttachOptionsDlg(photos, videos, others, nullptr), m_target(std::move(target)) {}
    bool ok = false;

protected:
    bool OnInitDialog() override {
        CAttachOptionsDlg::OnInitDialog();
        SnapshotWhenShown(this, m_target, &ok);
        return true;
    }

private:
    QString m_target;
};

class ProgressSnapshot : public platform::ResourceDialog {
public:
    explicit ProgressSnapshot(QString target) : ResourceDialog(104, nullptr), m_target(target) {}
    bool ok = false;

protected:
    bool OnInitDialog() override {
        GetItem<QProgressBar>(6008)->setRange(0, 300);
        GetItem<QProgressBar>(6008)->setValue(150);
        GetItem<QLabel>(6009)->setText(
            platform::FormatResString(5, 2, 3, QStringLiteral("Birthday party.avi")));
        GetItem<QLabel>(6010)->setText(QStringLiteral("50%"));
        GetItem<QLabel>(IDC_PROGRESS_TIME_LEFT)
            ->setText(platform::FormatResString(IDS_PROGRESS_MINUTES_LEFT, 3));
        SnapshotWhenShown(this, m_target, &ok);
        return true;
    }

private:
    QString m_target;
};

// Draws the first message box that show brings up, and closes it.
bool GrabBox(const std::function<void()>& show, const QString& target) {
    bool ok = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll.stop();
        ok = Grab(box, target);
        box->reject();
    });
    poll.start(10);
    show();
    return ok;
}

// Draws the question box the attachments bring up, and cancels it.
bool GrabQuestion(const QStringList& attachments, const QString& target) {
    return GrabBox([&] { ChooseMessages(attachments, nullptr); }, target);
}

// Draws the box naming the files going at their original size: sixty damaged photos, and the
// videos of a stopped compression.
bool GrabFullSizeBoxes(const QString& samples, const QStringList& videos, const QString& folder,
                       const QString& suffix) {
    FullSizeFiles photos;
    for (int i = 1; i <= 60; ++i)
        photos.push_back({samples + QStringLiteral("/Camera roll/IMG_%1.JPG").arg(4000 + i),
                          IDS_FULL_SIZE_DAMAGED});
    FullSizeFiles stopped;
    for (const QString& video : videos)
        stopped.push_back({video, IDS_FULL_SIZE_STOPPED});
    const bool many = GrabBox([&] { ShowFullSizeFiles(nullptr, photos); },
                              folder + "/fullsize" + suffix + ".png");
    const bool stop = GrabBox([&] { ShowFullSizeFiles(nullptr, stopped); },
                              folder + "/stopped" + suffix + ".png");
    return many && stop;
}

// Draws both dialogs with the resource library as a user of the given locale sees it.
bool RenderIn(const QLocale& locale, const QString& suffix, const QStringList& photos,
              const QStringList& videos, const QStringList& others, const QStringList& large,
              const QString& folder) {
    // The library picks its texts and templates by the default locale when they are looked up.
    QLocale::setDefault(locale);
    platform::ResourceLibrary resources;
    if (!resources.Load(QStringLiteral(OSTREL_OUT_DIR "/OstrelU.rpk"))) {
        std::fprintf(stderr, "cannot load the resource library\n");
        return false;
    }
    platform::ResourceContext::SetModuleLibrary(&resources);
    const platform::ScopedQtTranslations qtTexts;
    OptionsSnapshot options(photos, videos, &others, folder + "/101" + suffix + ".png");
    options.DoModal();
    ProgressSnapshot progress(folder + "/104" + suffix + ".png");
    progress.DoModal();
    OptionsSnapshot over(photos, videos, &large, folder + "/101-over" + suffix + ".png");
    over.DoModal();
    const bool question =
        GrabQuestion(photos + videos + large, folder + "/question" + suffix + ".png");
    const bool boxes = suffix.endsWith(QLatin1String("-phone")) ||
                       GrabFullSizeBoxes(QFileInfo(photos.value(0)).path(),
                                         videos + QStringList{QFileInfo(photos.value(0)).path() +
                                                              "/Wedding, the speeches.mp4"},
                                         folder, suffix);
    platform::ResourceContext::SetModuleLibrary(nullptr);
    return options.ok && progress.ok && over.ok && question && boxes;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QString folder = argc > 1 ? QFile::decodeName(argv[1]) : QDir::currentPath();
    QDir().mkpath(folder);

    QTemporaryDir samples;
    QStringList photos;
    for (const char* name : {"Beach at sunset.jpg", "Grandma's garden.png", "IMG_2041.JPG"}) {
        const QString path = samples.filePath(QString::fromUtf8(name));
        QImage image(2048, 1536, QImage::Format_RGB32);
        image.fill(QColor(90, 140, 200));
        image.save(path, nullptr, 70);
        photos.append(path);
    }
    QStringList videos;
    QStringList others;
    for (const char* name : {"Birthday party.avi", "Holiday plans.pdf", "Notes.txt"}) {
        const QString path = samples.filePath(QString::fromUtf8(name));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(700000, 'x'));
        (path.endsWith(".avi") ? videos : others).append(path);
    }

    // Files over the common 25 MB limit: holes, so they take no room on the disk.
    QStringList large = others;
    for (const auto& [name, bytes] :
         {std::pair{"Recording.wav", 31LL << 20}, std::pair{"Slides.pdf", 9LL << 20}}) {
        const QString path = samples.filePath(QString::fromUtf8(name));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.resize(bytes);
        large.append(path);
    }

    const bool english = RenderIn(QLocale(QLocale::English, QLocale::UnitedStates), QString(),
                                  photos, videos, others, large, folder);
    const bool german = RenderIn(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("-de"),
                                 photos, videos, others, large, folder);
    // A phone's photo and video, the kinds most mail carries today.
    const QString heic = samples.filePath(QStringLiteral("IMG_0042.HEIC"));
    QProcess::execute(QStringLiteral("vips"), {QStringLiteral("copy"), photos[0], heic});
    const QString mp4 = samples.filePath(QStringLiteral("IMG_0043.MP4"));
    {
        QFile file(mp4);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(41 << 20, 'x'));
    }
    const bool phone = RenderIn(QLocale(QLocale::English, QLocale::UnitedStates),
                                QStringLiteral("-phone"), {heic}, {mp4}, {}, {}, folder);
    return english && german && phone ? 0 : 1;
}
