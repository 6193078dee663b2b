#include "support/TestSupport.h"

#include "platform/ui/ResourceDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QThread>

namespace testing_support {

QString BuiltResourceLibrary() {
    return QStringLiteral(OSTREL_OUT_DIR "/OstrelU.rpk");
}

int RunProgram(const QString& program, const QStringList& arguments, QByteArray* output,
               int timeoutMs) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return -1;
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (output)
        *output = process.readAll();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

ModalWatcher::ModalWatcher(std::function<void(QWidget*)> action, int intervalMs)
    : m_action(std::move(action)) {
    m_timer.setInterval(intervalMs);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || m_seen.contains(modal))
            return;
        m_seen.removeAll(nullptr);
        m_seen.append(modal);
        // Acting from a fresh timer lets this one go on watching the modal loops the action
        // may open (a timer is not re-entered while its own handler runs).
        QTimer::singleShot(0, modal, [action = m_action, modal] { action(modal); });
    });
    m_timer.start();
}

ModalWatcher::~ModalWatcher() {
    m_timer.stop();
}

QString MessageBoxText(QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    return box ? box->text() : QString();
}

void CloseMessageBox(QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->reject();
    }
}

void ClickControl(QWidget* window, int id) {
    if (auto* button = qobject_cast<QAbstractButton*>(platform::FindControl(window, id)))
        button->click();
}

bool WaitFor(const std::function<bool()>& predicate, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!predicate()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

} // namespace testing_support
