/*
 * Registers a Qt resource file under a root of its own, reads its strings.txt into a hash and
 * answers lookups from that hash. Load first drops what was loaded before and sets the fields only
 * once registration and reading have both succeeded, so a non-empty m_strRoot marks a loaded
 * library. Dialog templates stay in the resource system and are handed out as paths below that
 * root.
 */
#include "platform/ui/ResourceLibrary.h"

#include <QFile>
#include <QResource>
#include <atomic>

namespace platform {

namespace {

// A backslash before any character other than n or t yields that character, so a doubled backslash
// gives one.
QString Unescape(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A lone backslash at the end has nothing to escape and is kept.
        if (c != u'\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const QChar next = text[++i];
        if (next == u'n')
            out += u'\n';
        else if (next == u't')
            out += u'\t';
        else
            out += next;
    }
    return out;
}

QString NewRoot() {
    static std::atomic<int> counter{0};
    return QStringLiteral("/ostrel-rpk-%1").arg(++counter);
}

} // namespace

QHash<int, QString> ParseStringTable(const QString& table) {
    QHash<int, QString> strings;
    for (QStringView line : QStringView(table).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype tab = line.indexOf(u'\t');
        // Skips lines with no tab (-1) and lines with nothing before it (0).
        if (tab <= 0)
            continue;
        bool ok = false;
        const int id = line.left(tab).toInt(&ok);
        if (ok)
            strings.insert(id, Unescape(line.mid(tab + 1)));
    }
    return strings;
}

ResourceLibrary::~ResourceLibrary() {
    Unload();
}

bool ResourceLibrary::Load(const QString& rpkPath) {
    Unload();
    const QString root = NewRoot();
    if (!QResource::registerResource(rpkPath, root))
        return false;
    QFile table(QLatin1Char(':') + root + QStringLiteral("/strings.txt"));
    if (!table.open(QIODevice::ReadOnly)) {
        // Undoes the registration, since Unload acts only when m_strRoot is set.
        QResource::unregisterResource(rpkPath, root);
        return false;
    }
    m_strings = ParseStringTable(QString::fromUtf8(table.readAll()));
    m_strFile = rpkPath;
    m_strRoot = root;
    return true;
}

void ResourceLibrary::Unload() {
    if (!IsLoaded())
        return;
    QResource::unregisterResource(m_strFile, m_strRoot);
    m_strings.clear();
    m_strFile.clear();
    m_strRoot.clear();
}

QString ResourceLibrary::String(int id) const {
    return m_strings.value(id);
}

QString ResourceLibrary::TemplatePath(int id) const {
    if (!IsLoaded())
        return {};
    return QStringLiteral(":%1/%2.ui").arg(m_strRoot).arg(id);
}

} // namespace platform
