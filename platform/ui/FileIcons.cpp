#include "platform/ui/FileIcons.h"

#include <QApplication>
#include <QMimeDatabase>
#include <QStyle>

namespace platform {

FileIconList& FileIconList::System() {
    static FileIconList list;
    return list;
}

FileIconList::FileIconList() {
    QIcon generic = QIcon::fromTheme(QStringLiteral("text-x-generic"));
    if (generic.isNull() && qApp)
        generic = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    m_icons.append(generic);
    m_iconNames.append(QString());
}

int FileIconList::IconIndexFor(const QString& fileName) {
    static const QMimeDatabase mimeTypes;
    // Matching by name only: the database never reads the file's content this way.
    const QMimeType type = mimeTypes.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    for (const QString& name : {type.iconName(), type.genericIconName()}) {
        if (name.isEmpty())
            continue;
        const qsizetype known = m_iconNames.indexOf(name);
        if (known >= 0)
            return static_cast<int>(known);
        const QIcon icon = QIcon::fromTheme(name);
        if (icon.isNull())
            continue;
        m_icons.append(icon);
        m_iconNames.append(name);
        return static_cast<int>(m_icons.size() - 1);
    }
    return 0;
}

QIcon FileIconList::Icon(int index) const {
    return index >= 0 && index < m_icons.size() ? m_icons[index] : QIcon();
}

} // namespace platform
