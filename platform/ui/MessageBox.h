#pragma once

#include <QString>

class QWidget;

namespace platform {

// A message box with the caller's caption, one OK button, the warning icon; modal, returns when
// the user has closed it. owner may be null.
void ShowMessageBox(QWidget* owner, const QString& caption, const QString& text);

// A box for the one text the module holds itself (the resource library is missing): no caption
// of the module's. Falls back to standard error when no window can be shown.
void ShowBareMessageBox(const QString& text);

} // namespace platform
