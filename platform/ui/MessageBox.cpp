#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

namespace platform {

namespace {

void ShowBox(QWidget* owner, const QString& caption, const QString& text) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        return;
    }
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

void ShowMessageBox(QWidget* owner, const QString& caption, const QString& text) {
    ShowBox(owner, caption, text);
}

void ShowBareMessageBox(const QString& text) {
    ShowBox(nullptr, QString(), text);
}

} // namespace platform
