#include "WholeSend.h"

#include "ostrel/ostrel.h"
#include "platform/ui/ControlId.h"
#include "platform/ui/ResourceContext.h"
#include "platform/ui/ResourceDialog.h"
#include "platform/ui/ResourceLibrary.h"
#include "resources/ResourceIds.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

constexpr char kSendArgument[] = "--whole-send";
// Where the child notes the moment OK was clicked, and where the mail program notes its start.
constexpr char kOkTimeVariable[] = "OSTREL_BENCH_OK_TIME";
constexpr char kMailTimeVariable[] = "OSTREL_BENCH_MAIL_TIME";
// How long the dialog stays open once the choice is made, in seconds.
constexpr char kDialogTimeVariable[] = "OSTREL_BENCH_DIALOG_SECONDS";
// The preset of 1024 x 768 in the dialog's list, which lists presets up to the largest photo.
constexpr int kPresetIndex = 3;

double Now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double ReadNumber(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toDouble() : 0;
}

// Answers the module's windows: a message box with OK, the options dialog with the choice.
void Answer(QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
        return;
    }
    if (modal->objectName() != QLatin1String("dlg101"))
        return;
    if (auto* resize =
            qobject_cast<QAbstractButton*>(platform::FindControl(modal, IDC_RESIZE_PHOTOS))) {
        if (!resize->isChecked())
            resize->click();
    }
    if (auto* presets = qobject_cast<QComboBox*>(platform::FindControl(modal, IDC_PRESETS))) {
        presets->setCurrentIndex(kPresetIndex);
        emit presets->activated(kPresetIndex);
    }
    const int dialogMs =
        static_cast<int>(qEnvironmentVariable(kDialogTimeVariable).toDouble() * 1000);
    QTimer::singleShot(dialogMs, modal, [modal] {
        QFile okTime(qEnvironmentVariable(kOkTimeVariable));
        if (okTime.open(QIODevice::WriteOnly))
            okTime.write(QByteArray::number(Now(), 'f', 6));
        okTime.close();
        if (auto* ok = qobject_cast<QAbstractButton*>(platform::FindControl(modal, platform::IDOK)))
            ok->click();
    });
}

void WatchModals() {
    if (!qEnvironmentVariableIsSet(kOkTimeVariable))
        return;
    auto* timer = new QTimer(QCoreApplication::instance()); // owned by the application
    QObject::connect(timer, &QTimer::timeout, [] {
        static QList<QWidget*> seen;
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || seen.contains(modal))
            return;
        seen.append(modal);
        QTimer::singleShot(0, modal, [modal] { Answer(modal); });
    });
    timer->start(5);
}

// A line of /proc/self/status in KiB; -1 when it cannot be read.
long StatusKiB(const char* field) {
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(static_cast<qsizetype>(std::strlen(field)))
                .trimmed()
                .split(' ')[0]
                .toLong();
    }
    return -1;
}

// Notes its start and takes the message.
constexpr char kMailProgram[] = "#!/bin/sh\ndate +%s.%N > \"$OSTREL_BENCH_MAIL_TIME\"\n";

} // namespace

Q_COREAPP_STARTUP_FUNCTION(WatchModals)

bool RunWholeSendIfAsked(int argc, char** argv, int& exitCode) {
    if (argc < 2 || std::strcmp(argv[1], kSendArgument) != 0)
        return false;
    // The module's resources, as the library loads them when a host loads it.
    platform::ResourceLibrary resources;
    if (!resources.Load(QStringLiteral(OSTREL_OUT_DIR "/OstrelU.rpk"))) {
        std::fprintf(stderr, "cannot load the resource library\n");
        exitCode = 1;
        return true;
    }
    platform::ResourceContext::SetModuleLibrary(&resources);
    std::vector<std::u16string> paths;
    for (int i = 2; i < argc; ++i)
        paths.push_back(QString::fromLocal8Bit(argv[i]).toStdU16String());
    std::vector<const char16_t*> pointers;
    for (const std::u16string& path : paths)
        pointers.push_back(path.c_str());
    const OstrelPathList list{pointers.size(), pointers.data()};
    const long before = StatusKiB("VmRSS:");
    exitCode = SendPicByEmail(&list) == 1 ? 0 : 1;
    // What the host holds once the call is over, beside what it held before it.
    std::fprintf(stderr, "resident before the call %.1f MB, after it %.1f MB, peak %.1f MB\n",
                 static_cast<double>(before) / 1024,
                 static_cast<double>(StatusKiB("VmRSS:")) / 1024,
                 static_cast<double>(StatusKiB("VmHWM:")) / 1024);
    return true;
}

WholeSend MeasureWholeSend(const QString& self, const QStringList& photos, const QString& work,
                           double dialogSeconds) {
    // A fresh configuration each time: no choice remembered from an earlier send, no size limit
    // (no question between the dialog and the mail).
    const QString config = work + "/send-config";
    QDir(config).removeRecursively();
    QDir().mkpath(config + "/ostrel");
    QFile conf(config + "/ostrel/ostrel.conf");
    if (conf.open(QIODevice::WriteOnly))
        conf.write("[Mail]\nSizeLimitMB=0\n");
    conf.close();
    const QString mailer = work + "/mail-program";
    QFile script(mailer);
    if (script.open(QIODevice::WriteOnly))
        script.write(kMailProgram);
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString okTime = work + "/ok-time", mailTime = work + "/mail-time";
    QFile::remove(okTime);
    QFile::remove(mailTime);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    qputenv("MAILER", QFile::encodeName(mailer));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv(kOkTimeVariable, QFile::encodeName(okTime));
    qputenv(kMailTimeVariable, QFile::encodeName(mailTime));
    qputenv(kDialogTimeVariable, QByteArray::number(dialogSeconds, 'f', 3));
    WholeSend send;
    send.process = RunMeasured(self, QStringList{kSendArgument} + photos);
    qunsetenv(kOkTimeVariable);
    const double ok = ReadNumber(okTime), mail = ReadNumber(mailTime);
    send.process.ok = send.process.ok && ok > 0 && mail > ok;
    send.okToMailSeconds = mail - ok;
    return send;
}
