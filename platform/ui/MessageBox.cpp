/*
 * Shows modal warning and question boxes through QMessageBox. The warning variants share one
 * helper, while the two-way question builds its own box and answers by which button was clicked.
 * Both paths first check for a QApplication, since widgets cannot be created without one.
 */
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>

namespace platform {

namespace {

void ShowBox(QWidget* owner, const QString& caption, const QString& text,
             const QStringList& details = {}) {
    // The cast also fails for a QCoreApplication without widgets, not just for a null instance.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        for (const QString& line : details)
            std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
        return;
    }
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, owner);
    // Keeps text that holds markup characters from being rendered as rich text.
    box.setTextFormat(Qt::PlainText);
    if (!details.isEmpty())
        box.setDetailedText(details.join(u'\n'));
    box.exec();
}

} // namespace

void ShowMessageBox(QWidget* owner, const QString& caption, const QString& text) {
    ShowBox(owner, caption, text);
}

bool AskTwoWays(QWidget* owner, const QString& caption, const QString& text,
                const QString& firstChoice, const QString& secondChoice) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton, owner);
    box.setTextFormat(Qt::PlainText);
    QPushButton* first = box.addButton(firstChoice, QMessageBox::AcceptRole);
    QPushButton* second = box.addButton(secondChoice, QMessageBox::RejectRole);
    box.setDefaultButton(first);
    box.setEscapeButton(second);
    box.exec();
    // Esc and the close box count as a click on the escape button, so they give false here.
    return box.clickedButton() == first;
}

void ShowMessageBoxWithList(QWidget* owner, const QString& caption, const QString& text,
                            const QStringList& list) {
    ShowBox(owner, caption, text, list);
}

void ShowBareMessageBox(const QString& text) {
    ShowBox(nullptr, QString(), text);
}

} // namespace platform
