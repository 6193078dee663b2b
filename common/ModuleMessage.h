// The module's message box: the caption is string 75 of the resource library.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Shows text with the module's caption, modal; returns when the user has closed it. pOwner may
// be null.
void ShowModuleMessage(QWidget* pOwner, const QString& text);

// The same with a list too long to show in full (one entry a line), in the box's details.
void ShowModuleMessageWithList(QWidget* pOwner, const QString& text, const QStringList& list);
