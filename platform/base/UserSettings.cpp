/*
 * Looks up and changes keys in an INI text, and does the same for the user's configuration file.
 * UserSetting reads the file and hands its text to IniValue; SetUserSettings reads it, rebuilds it
 * with WithIniValues and puts the result in its place. Both text functions start in the section
 * General and share line helpers that expect trimmed lines.
 */
#include "platform/base/UserSettings.h"

#include "platform/base/SmallFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace platform {

namespace {

// A configuration file is a few lines; what lies beyond this is not read, and such a file is
// never rewritten.
constexpr qsizetype kMostSettingsBytes = 64 * 1024;

// Expects a line that IsSection has accepted: "[ Mail ]" gives "Mail".
QString SectionOf(const QString& line) {
    return line.mid(1, line.size() - 2).trimmed();
}

bool IsSection(const QString& line) {
    return line.startsWith(u'[') && line.endsWith(u']');
}

bool IsComment(const QString& line) {
    return line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#');
}

QString KeyOf(const QString& line) {
    const qsizetype equals = line.indexOf(u'=');
    return equals < 0 ? QString() : line.left(equals).trimmed();
}

} // namespace

QString UserSettingsPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/ostrel/ostrel.conf");
}

std::optional<QString> IniValue(const QByteArray& text, const QString& section,
                                const QString& key) {
    std::optional<QString> value;
    QString current = QStringLiteral("General");
    for (const QByteArray& rawLine : text.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (IsComment(line))
            continue;
        if (IsSection(line)) {
            current = SectionOf(line);
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        const QString name = KeyOf(line);
        // The long form counts only in General: there "Mail/from=x" sets from in Mail. The loop
        // runs on after a match, so the last one stands.
        if ((current == section && name == key) ||
            (current == u"General" && name == section + u'/' + key)) {
            QString set = line.mid(equals + 1).trimmed();
            if (set.size() >= 2 && set.startsWith(u'"') && set.endsWith(u'"'))
                set = set.mid(1, set.size() - 2);
            value = set;
        }
    }
    return value;
}

QByteArray WithIniValues(const QByteArray& text, const QString& section,
                         const QList<QPair<QString, QString>>& values) {
    QList<QByteArray> lines = text.split('\n');
    // Text that ends in a newline splits into a last empty piece: "a=1" and "" for one line. Left
    // in, it would add a blank line at each rewrite, as the return puts a newline back.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QList<QPair<QString, QString>> missing = values;
    auto entry = [](const QPair<QString, QString>& value) {
        return (value.first + u'=' + value.second).toUtf8();
    };
    QString current = QStringLiteral("General");
    qsizetype sectionEnd = -1; // where keys new to the section go: after its last line
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines[i]).trimmed();
        if (IsSection(line)) {
            current = SectionOf(line);
            if (current == section)
                sectionEnd = i + 1;
            continue;
        }
        if (current != section || IsComment(line))
            continue;
        // Only headers and entries move this, so new keys land before the blank lines and comments
        // that close a section. With [Mail] at 0, a=1 at 1 and a blank at 2, it ends as 2.
        sectionEnd = i + 1;
        const QString key = KeyOf(line);
        for (qsizetype k = 0; k < missing.size(); ++k) {
            if (missing[k].first == key) {
                lines[i] = entry(missing[k]);
                missing.removeAt(k);
                break;
            }
        }
    }
    QList<QByteArray> added;
    for (const auto& value : std::as_const(missing))
        added.append(entry(value));
    if (sectionEnd < 0) {
        if (!lines.isEmpty())
            lines.append(QByteArray());
        lines.append(('[' + section + ']').toUtf8());
        lines += added;
    } else {
        // The offset k keeps the added keys in the caller's order.
        for (qsizetype k = 0; k < added.size(); ++k)
            lines.insert(sectionEnd + k, added[k]);
    }
    return lines.join('\n') + '\n';
}

std::optional<QString> UserSetting(const QString& section, const QString& key) {
    const std::optional<QByteArray> text =
        ReadSmallRegularFile(UserSettingsPath(), kMostSettingsBytes);
    return text ? IniValue(*text, section, key) : std::nullopt;
}

bool SetUserSettings(const QString& section, const QList<QPair<QString, QString>>& values) {
    const QString path = UserSettingsPath();
    const QFileInfo info(path); // a link is followed, as the user's own tools would
    QByteArray text;
    if (info.exists()) {
        // Only a regular file is replaced, and only one read whole.
        const std::optional<QByteArray> read = ReadSmallRegularFile(path, kMostSettingsBytes + 1);
        // The extra byte asked for tells a full file from a longer one: 65536 bytes pass, while
        // 65537 mean that a rewrite could lose the rest.
        if (!read || read->size() > kMostSettingsBytes)
            return false;
        text = *read;
    } else if (!QDir().mkpath(info.absolutePath())) {
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The bytes go to a temporary file that commit renames over the old one. A failed write makes
    // commit answer false and leave the old file, so the result of write is not looked at here.
    file.write(WithIniValues(text, section, values));
    return file.commit();
}

} // namespace platform
