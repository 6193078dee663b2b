/*
 * Turns a desktop entry into the arguments a launcher would pass: ParseKeyFile reads the groups,
 * SplitExec cuts an Exec value into words, and ExpandFieldCodes puts in the selected files.
 * Backslashes are undone in two layers, first those of the key file and then those of the quoting,
 * so SplitExec needs a value that ParseKeyFile has already unescaped.
 */
#include "tests/install/DesktopEntry.h"

#include <QFile>

namespace desktop_entry {

namespace {

// Unknown escapes keep their backslash for SplitExec. Two backslashes and a dollar sign in the
// file become one backslash and the dollar sign here, and a plain dollar sign once SplitExec reads
// them inside quotes.
QString UnescapeValue(QStringView value) {
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case 's':
            out += u' ';
            break;
        case 'n':
            out += u'\n';
            break;
        case 't':
            out += u'\t';
            break;
        case 'r':
            out += u'\r';
            break;
        default: // "\\" and, inside Exec, the quoting escapes that SplitExec reads
            if (next != u'\\')
                out += u'\\';
            out += next;
        }
    }
    return out;
}

// Characters that an Exec word may only hold inside double quotes.
bool IsReserved(QChar c) {
    return QStringView(u"\t\n\"'\\><~|&;$*?#()`").contains(c);
}

} // namespace

// A file that cannot be opened gives an empty hash. A group that appears twice is merged, and a
// repeated key keeps its last value.
QHash<QString, Group> ParseKeyFile(const QString& path) {
    QHash<QString, Group> groups;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return groups;
    QString current;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            current = trimmed.mid(1, trimmed.size() - 2);
            // Creates the group even if no key follows, so that contains() finds it.
            groups[current];
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // Trimming comes before unescaping, so a space written as \s at either end of the value
        // survives.
        if (equals > 0 && !current.isEmpty())
            groups[current].insert(line.left(equals).trimmed(),
                                   UnescapeValue(QStringView(line).mid(equals + 1).trimmed()));
    }
    return groups;
}

std::optional<QStringList> SplitExec(const QString& exec) {
    QStringList words;
    QString word;
    // Kept apart from the text of the word because "" is a word too: a "" b gives three words,
    // while several spaces in a row give none.
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == u'"') {
                quoted = false;
            } else if (c == u'\\') {
                if (i + 1 == exec.size() || !QStringView(u"\"`$\\").contains(exec[i + 1]))
                    return std::nullopt;
                word += exec[++i];
            } else {
                word += c;
            }
            continue;
        }
        if (c == u' ') {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
        } else if (c == u'"') {
            quoted = true;
            inWord = true;
        } else if (IsReserved(c)) {
            return std::nullopt;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted)
        return std::nullopt;
    if (inWord)
        words.append(word);
    return words;
}

QStringList ExpandFieldCodes(const QStringList& words, const QStringList& files) {
    QStringList argv;
    for (const QString& word : words) {
        if (word == u"%F") {
            argv.append(files);
            continue;
        }
        if (word == u"%f") {
            if (!files.isEmpty())
                argv.append(files.first());
            continue;
        }
        QString expanded;
        for (qsizetype i = 0; i < word.size(); ++i) {
            if (word[i] != u'%' || i + 1 == word.size()) {
                expanded += word[i];
                continue;
            }
            if (word[++i] == u'%')
                expanded += u'%';
        }
        // A word made up only of dropped codes, such as %i, disappears, but one that was empty
        // from the start stays as an empty argument.
        if (!expanded.isEmpty() || word.isEmpty())
            argv.append(expanded);
    }
    return argv;
}

} // namespace desktop_entry
