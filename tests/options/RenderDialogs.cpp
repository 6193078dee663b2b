// ostrel-render-dialogs [folder]: draws the options and progress dialogs, filled with sample
// attachments, into 101.png and 104.png (English) and 101-de.png and 104-de.png (German) so their
// look can be reviewed without a desktop.
#include "options/AttachOptionsDlg.h"
#include "platform/ui/ResourceContext.h"
#include "platform/ui/ResourceLibrary.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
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
        SnapshotWhenShown(this, m_target, &ok);
        return true;
    }

private:
    QString m_target;
};

// Draws both dialogs with the resource library as a user of the given locale sees it.
bool RenderIn(const QLocale& locale, const QString& suffix, const QStringList& photos,
              const QStringList& videos, const QStringList& others, const QString& folder) {
    // The library picks its texts and templates by the default locale when they are looked up.
    QLocale::setDefault(locale);
    platform::ResourceLibrary resources;
    if (!resources.Load(QStringLiteral(OSTREL_OUT_DIR "/OstrelU.rpk"))) {
        std::fprintf(stderr, "cannot load the resource library\n");
        return false;
    }
    platform::ResourceContext::SetModuleLibrary(&resources);
    OptionsSnapshot options(photos, videos, &others, folder + "/101" + suffix + ".png");
    options.DoModal();
    ProgressSnapshot progress(folder + "/104" + suffix + ".png");
    progress.DoModal();
    platform::ResourceContext::SetModuleLibrary(nullptr);
    return options.ok && progress.ok;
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

    const bool english = RenderIn(QLocale(QLocale::English, QLocale::UnitedStates), QString(),
                                  photos, videos, others, folder);
    const bool german = RenderIn(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("-de"),
                                 photos, videos, others, folder);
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
                                QStringLiteral("-phone"), {heic}, {mp4}, {}, folder);
    return english && german && phone ? 0 : 1;
}
