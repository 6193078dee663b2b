#include "platform/ui/FileIcons.h"

#include <QApplication>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStyle>

namespace platform {

namespace {

// The theme the package depends on for file icons.
constexpr char kBundledTheme[] = "Adwaita";
// Qt's theme when the desktop names none; it holds application icons, no file icons.
constexpr char kBareTheme[] = "hicolor";

bool ThemeInstalled(const QString& name) {
    for (const QString& folder : QIcon::themeSearchPaths())
        if (QFileInfo::exists(folder + QLatin1Char('/') + name + QStringLiteral("/index.theme")))
            return true;
    return false;
}

// Under a bare window manager Qt's theme is hicolor, and a desktop may name a theme that is not
// installed (breeze without KDE's icons): then every file would show the same blank page. Icons
// not found in the theme are looked up in the fallback theme, so that one becomes the bundled one
// (unless the host chose a fallback of its own); the host's theme itself stays as it is.
void FallBackToBundledTheme() {
    const QString theme = QIcon::themeName();
    if (!theme.isEmpty() && theme != QLatin1String(kBareTheme) && ThemeInstalled(theme))
        return;
    const QString fallback = QIcon::fallbackThemeName();
    if (!fallback.isEmpty() && fallback != QLatin1String(kBareTheme))
        return;
    if (!ThemeInstalled(QLatin1String(kBundledTheme)))
        return;
    QIcon::setFallbackThemeName(QLatin1String(kBundledTheme));
    // Qt reads a theme's fallback when it first loads the theme, and keeps loaded themes: setting
    // the same search paths again makes it load them afresh (an icon the host looked up earlier
    // would otherwise keep hicolor without fallback).
    QIcon::setThemeSearchPaths(QIcon::themeSearchPaths());
}

} // namespace

FileIconList& FileIconList::System() {
    static FileIconList list;
    return list;
}

FileIconList::FileIconList() {
    FallBackToBundledTheme();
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
