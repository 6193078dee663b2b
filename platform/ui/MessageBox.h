#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace platform {

// A message box with the caller's caption, one OK button, the warning icon; modal, returns when
// the user has closed it. owner may be null.
void ShowMessageBox(QWidget* owner, const QString& caption, const QString& text);

// A question box with the caller's caption and two buttons, firstChoice the default; Esc and
// the close box answer secondChoice. True when the user chose firstChoice; false without a
// display.
bool AskTwoWays(QWidget* owner, const QString& caption, const QString& text,
                const QString& firstChoice, const QString& secondChoice);

// A message box with a list too long to show in full, such as thousands of paths: the text says
// what the list is, the list (one entry a line) is in the box's details, where it scrolls.
void ShowMessageBoxWithList(QWidget* owner, const QString& caption, const QString& text,
                            const QStringList& list);

// A box for the one text the module holds itself (the resource library is missing): no caption
// of the module's. Falls back to standard error when no window can be shown.
void ShowBareMessageBox(const QString& text);

} // namespace platform
