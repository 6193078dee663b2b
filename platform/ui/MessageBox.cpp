#include "platform/ui/MessageBox.h"

#include "platform/ui/ResourceContext.h"
#include "resources/ResourceIds.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

namespace platform {

namespace {

void ShowBox(QWidget* owner, const QString& caption, const QString& text,
             const QStringList& details = {}) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        for (const QString& line : details)
            std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
        return;
    }
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    if (!details.isEmpty())
        box.setDetailedText(details.join(u'\n'));
    box.exec();
}

} // namespace

void ShowMessageBox(QWidget* owner, const QString& text) {
    ShowBox(owner, LoadResString(IDS_MESSAGE_CAPTION), text);
}

void ShowMessageBoxWithList(QWidget* owner, const QString& text, const QStringList& list) {
    ShowBox(owner, LoadResString(IDS_MESSAGE_CAPTION), text, list);
}

void ShowBareMessageBox(const QString& text) {
    ShowBox(nullptr, QString(), text);
}

} // namespace platform
