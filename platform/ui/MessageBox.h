#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace platform {

// A message box with the caller's caption, one OK button, the warning icon; modal, returns when
// the user has closed it. owner may be null.
void ShowMessageBox(QWidget* owner, const QString& caption, const QString& text);

// One answer of a question box: its button's text (with its mnemonic) and whether it accepts
// (sends, goes on) or rejects (cancels); the desktop's button order follows the roles.
struct Choice {
    QString text;
    bool accepts;
};

// A question box with the caller's caption and a button per choice, the first the default;
// Esc and the close box answer escapeChoice; a long list the text refers to goes in the box's
// details. Answers the index of the choice made; escapeChoice without a display.
int AskChoice(QWidget* owner, const QString& caption, const QString& text,
              const QList<Choice>& choices, int escapeChoice, const QStringList& details = {});

// A message box with a list too long to show in full, such as thousands of paths: the text says
// what the list is, the list (one entry a line) is in the box's details, where it scrolls.
void ShowMessageBoxWithList(QWidget* owner, const QString& caption, const QString& text,
                            const QStringList& list);

// A box for the one text the module holds itself (the resource library is missing): no caption
// of the module's. Falls back to standard error when no window can be shown.
void ShowBareMessageBox(const QString& text);

// The window a box or dialog is centred on: owner when it is shown, otherwise its nearest shown
// ancestor, otherwise the application's active window (the host's); null for the screen.
QWidget* WindowToCentreOn(QWidget* owner);

} // namespace platform
