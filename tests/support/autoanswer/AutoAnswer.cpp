// Preloaded into ostrel-send by tests. Every modal window that becomes active is logged to
// standard error as "MODAL <object name> <title> | <text>" (a message box's details follow its
// text after a line "DETAILS"), a dialog's list rows after it as "ROW <list name> | <text>" and
// its labels as "LABEL <label name> | <text>" (UTF-8), and then answered:
//  - a message box: OK;
//  - a dialog named dlgN: the steps of OSTREL_AUTOANSWER for N, e.g.
//    OSTREL_AUTOANSWER="101=check 1000;select 1001 1;check 1002;click 1"
//    (check ID ticks a check box that is not ticked yet, as the dialog may open with the choices
//    of an earlier send; select ID INDEX, click ID); a dialog with no steps is left alone.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>

namespace {

QWidget* Control(QWidget* window, const QString& id) {
    return window->findChild<QWidget*>(QStringLiteral("ctl") + id);
}

void RunSteps(QWidget* window, const QString& steps) {
    for (const QString& step : steps.split(u';', Qt::SkipEmptyParts)) {
        const QStringList words = step.split(u' ', Qt::SkipEmptyParts);
        if (words.size() < 2)
            continue;
        QWidget* control = Control(window, words[1]);
        if (words[0] == u"check" || words[0] == u"click") {
            auto* button = qobject_cast<QAbstractButton*>(control);
            if (button && !(words[0] == u"check" && button->isCheckable() && button->isChecked()))
                button->click();
        } else if (words[0] == u"select" && words.size() == 3) {
            if (auto* combo = qobject_cast<QComboBox*>(control)) {
                const int index = words[2].toInt();
                combo->setCurrentIndex(index);
                emit combo->activated(index);
            }
        }
    }
}

QString StepsFor(const QString& dialogName) {
    const QString all = qEnvironmentVariable("OSTREL_AUTOANSWER");
    for (const QString& entry : all.split(u'|', Qt::SkipEmptyParts)) {
        const qsizetype eq = entry.indexOf(u'=');
        if (eq > 0 && QStringLiteral("dlg") + entry.left(eq) == dialogName)
            return entry.mid(eq + 1);
    }
    return {};
}

void Answer(QWidget* modal) {
    QString text;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        text = box->text();
        if (!box->detailedText().isEmpty())
            text += QStringLiteral("\nDETAILS\n") + box->detailedText();
    }
    std::fprintf(stderr, "MODAL %s %s | %s\n", qPrintable(modal->objectName()),
                 qPrintable(modal->windowTitle()), qPrintable(text));
    if (!qobject_cast<QMessageBox*>(modal)) {
        for (const QTreeWidget* list : modal->findChildren<QTreeWidget*>()) {
            for (int k = 0; k < list->topLevelItemCount(); ++k)
                std::fprintf(stderr, "ROW %s | %s\n", qPrintable(list->objectName()),
                             list->topLevelItem(k)->text(0).toUtf8().constData());
        }
        for (const QLabel* label : modal->findChildren<QLabel*>())
            std::fprintf(stderr, "LABEL %s | %s\n", qPrintable(label->objectName()),
                         label->text().toUtf8().constData());
    }
    std::fflush(stderr);
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
        return;
    }
    const QString steps = StepsFor(modal->objectName());
    if (!steps.isEmpty())
        RunSteps(modal, steps);
}

void StartWatching() {
    // Each window is answered once, also when it becomes active again after a nested one.
    static QList<QPointer<QWidget>> seen;
    auto* timer = new QTimer(QCoreApplication::instance()); // owned by the application
    QObject::connect(timer, &QTimer::timeout, [] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || seen.contains(modal))
            return;
        seen.removeAll(nullptr);
        seen.append(modal);
        // Let the window finish showing before answering it.
        QTimer::singleShot(20, modal, [modal] { Answer(modal); });
    });
    timer->start(10);
}

// Only the program under test is answered: the programs it starts (xdg-email, the mail
// program) run without this library.
[[gnu::constructor]] void ForgetPreload() {
    unsetenv("LD_PRELOAD");
}

// With OSTREL_REPORT_PEAK set, the program's largest resident size (of its own memory since it
// started, not the starting process's) is logged as "PEAK_RESIDENT_KB <n>" when it ends.
[[gnu::destructor]] void ReportPeak() {
    if (!qEnvironmentVariableIsSet("OSTREL_REPORT_PEAK"))
        return;
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (!status)
        return;
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
        long kilobytes = 0;
        if (std::sscanf(line, "VmHWM: %ld kB", &kilobytes) == 1)
            std::fprintf(stderr, "PEAK_RESIDENT_KB %ld\n", kilobytes);
    }
    std::fclose(status);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(StartWatching)
