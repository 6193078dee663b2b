#pragma once

#include <QIcon>
#include <QList>
#include <QString>

namespace platform {

// The desktop's small file icons, chosen by a file name's extension alone: the file is never
// opened or even looked at. One list for the process, like the shell's system image list; a
// name's icon is an index into it.
class FileIconList {
public:
    static FileIconList& System();

    // The index of the icon for a file of that name; 0 (the generic file icon) when the desktop
    // has nothing better.
    int IconIndexFor(const QString& fileName);
    QIcon Icon(int index) const;
    int Count() const { return static_cast<int>(m_icons.size()); }

private:
    FileIconList();
    QList<QIcon> m_icons;
    QList<QString> m_iconNames;
};

} // namespace platform
