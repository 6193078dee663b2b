/*
 * Shows warning and question boxes through QMessageBox, placed over a window that is really on
 * screen. The warnings all go through ShowBox, which writes to standard error when the process has
 * no QApplication; a question then answers escapeChoice without asking. Both kinds of box block in
 * exec() until closed, and show the caller's text as plain text, so that angle brackets in a path
 * or name appear as typed.
 */
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>

namespace platform {

namespace {

// The cast also fails for a plain QCoreApplication, under which Qt aborts the process as soon as a
// widget is made.
bool HasWidgets() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

void ShowBox(QWidget* owner, const QString& caption, const QString& text,
             const QStringList& details = {}) {
    if (!HasWidgets()) {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        for (const QString& line : details)
            std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
        return;
    }
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, WindowToCentreOn(owner));
    box.setTextFormat(Qt::PlainText);
    if (!details.isEmpty())
        box.setDetailedText(details.join(u'\n'));
    box.exec();
}

} // namespace

QWidget* WindowToCentreOn(QWidget* owner) {
    // A window that was never shown (a dialog that sends without showing) sits at the screen's
    // corner: a box centred on it would too.
    for (QWidget* window = owner ? owner->window() : nullptr; window;
         window = window->parentWidget() ? window->parentWidget()->window() : nullptr) {
        if (window->isVisible())
            return window;
    }
    // Null while another application has the focus; the box then gets no parent.
    QWidget* active = QApplication::activeWindow();
    return active && active->isVisible() ? active : nullptr;
}

void ShowMessageBox(QWidget* owner, const QString& caption, const QString& text) {
    ShowBox(owner, caption, text);
}

int AskChoice(QWidget* owner, const QString& caption, const QString& text,
              const QList<Choice>& choices, int escapeChoice, const QStringList& details) {
    if (!HasWidgets() || choices.isEmpty())
        return escapeChoice;
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton,
                    WindowToCentreOn(owner));
    box.setTextFormat(Qt::PlainText);
    if (!details.isEmpty())
        box.setDetailedText(details.join(u'\n'));
    QList<QPushButton*> buttons;
    for (const Choice& choice : choices)
        buttons.append(box.addButton(choice.text, choice.accepts ? QMessageBox::AcceptRole
                                                                 : QMessageBox::RejectRole));
    box.setDefaultButton(buttons.first());
    // An index outside the list, such as -1, leaves Qt to pick the escape button by its own rules.
    if (escapeChoice >= 0 && escapeChoice < buttons.size())
        box.setEscapeButton(buttons[escapeChoice]);
    box.exec();
    // The buttons were appended in the order of choices, so the position here is the choice's
    // index wherever the style placed the button; -1 means none of them was clicked.
    const int chosen = static_cast<int>(buttons.indexOf(box.clickedButton()));
    return chosen >= 0 ? chosen : escapeChoice;
}

void ShowMessageBoxWithList(QWidget* owner, const QString& caption, const QString& text,
                            const QStringList& list) {
    ShowBox(owner, caption, text, list);
}

void ShowBareMessageBox(const QString& text) {
    ShowBox(nullptr, QString(), text);
}

} // namespace platform
