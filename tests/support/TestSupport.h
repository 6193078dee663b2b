#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

class QWidget;

namespace testing_support {

// The built resource library, beside the built module.
QString BuiltResourceLibrary();

// Runs a program with an argument vector; answers its exit code (-1 when it could not start).
int RunProgram(const QString& program, const QStringList& arguments, QByteArray* output = nullptr,
               int timeoutMs = 120000);

// Writes a file of the given bytes (creating folders on the way).
void WriteFile(const QString& path, const QByteArray& bytes);

// Runs an action on every modal window that becomes active, until destroyed. Use it to answer
// message boxes and to drive dialogs from inside their modal loops.
class ModalWatcher {
public:
    explicit ModalWatcher(std::function<void(QWidget* modal)> action, int intervalMs = 5);
    ~ModalWatcher();
    ModalWatcher(const ModalWatcher&) = delete;
    ModalWatcher& operator=(const ModalWatcher&) = delete;

private:
    std::function<void(QWidget*)> m_action;
    QTimer m_timer;
    QList<QPointer<QWidget>> m_seen; // each window is handled once, also when it is active again
};

// The text of a message box (empty when the widget is not one), and its dismissal.
QString MessageBoxText(QWidget* modal);
void CloseMessageBox(QWidget* modal);

// Clicks the numbered control (a button or check box) of a dialog window.
void ClickControl(QWidget* window, int id);

// Ticks or unticks the numbered check box as the user would, by a click when it is not so yet:
// the dialog may open with the choices of an earlier send.
void SetCheck(QWidget* window, int id, bool checked);

// Runs the event loop until the predicate holds or the time is up; answers the predicate.
bool WaitFor(const std::function<bool()>& predicate, int timeoutMs = 10000);

// Every file under folder, however deep; none for an empty name or a folder that is not there.
QStringList FilesUnder(const QString& folder);

} // namespace testing_support
