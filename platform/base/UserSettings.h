#pragma once
// The user's configuration file, $XDG_CONFIG_HOME/ostrel/ostrel.conf (~/.config/...): an INI
// text the user may write by hand. It is read only when it is a regular file, so a pipe or
// device in its place never holds a send, and written only in place of a regular file.

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace platform {

QString UserSettingsPath();

// The value of key in [section] as the user wrote it (";" and "#" begin a comment line, a value
// may stand in double quotes; a key set twice counts as set last); the key may also stand as
// "section/key" before any section or in [General]. Nothing when it is not set, or the file
// cannot be read.
std::optional<QString> UserSetting(const QString& section, const QString& key);

// Sets the keys of [section] to the values, keeping every other line of the file as it was:
// a key already set is changed where it stands, the others are added to the section (which is
// added when missing). False when the file cannot be read whole or written, or is no regular
// file.
bool SetUserSettings(const QString& section, const QList<QPair<QString, QString>>& values);

// The same two on an INI text, for the tests and for the functions above.
std::optional<QString> IniValue(const QByteArray& text, const QString& section, const QString& key);
QByteArray WithIniValues(const QByteArray& text, const QString& section,
                         const QList<QPair<QString, QString>>& values);

} // namespace platform
