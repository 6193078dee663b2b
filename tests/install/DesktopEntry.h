#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

// Reading desktop entries (and the file managers' files in the same key-file format) the way the
// freedesktop.org rules read them, for the tests of the installed entries.
namespace desktop_entry {

using Group = QHash<QString, QString>;

// Groups by name, each with its keys; values with the key-file escapes (\s \n \t \r \\) undone.
// Localised keys (Name[de]) are keys of their own.
QHash<QString, Group> ParseKeyFile(const QString& path);

// The words of an Exec value: separated by spaces, a word in double quotes may hold spaces and the
// escapes \" \` \$ \\. Empty when the value breaks the quoting rules (an unquoted reserved
// character, an open quote).
std::optional<QStringList> SplitExec(const QString& exec);

// The argument vector a launcher makes of the words for the selected files: %F becomes one
// argument per file, %f the first file, %% a percent sign; the other field codes drop out.
QStringList ExpandFieldCodes(const QStringList& words, const QStringList& files);

} // namespace desktop_entry
