#pragma once

#include <QHash>
#include <QString>
#include <memory>

class QDialog;
class QWidget;

namespace platform {

// A resource library file (OstrelU.rpk): a string table and dialog templates, registered with
// Qt's resource system under a root of its own, so a second library (a translation) can live
// beside it.
class ResourceLibrary {
public:
    ResourceLibrary() = default;
    ~ResourceLibrary();
    ResourceLibrary(const ResourceLibrary&) = delete;
    ResourceLibrary& operator=(const ResourceLibrary&) = delete;

    // Registers the file and reads its string table. False when the file is missing or is not
    // a resource library.
    bool Load(const QString& rpkPath);
    void Unload();
    bool IsLoaded() const { return !m_strRoot.isEmpty(); }

    // The text of string-table entry id; empty when there is no such entry or nothing is loaded.
    QString String(int id) const;
    // The resource path of dialog template id (a Qt Designer form), empty when nothing is loaded.
    QString TemplatePath(int id) const;

private:
    std::shared_ptr<const uchar> m_data; // the file, mapped while it is registered
    QString m_strRoot;
    QHash<int, QString> m_strings;
};

// Parses the text of a string table: "id<TAB>text" lines, '#' comments; \n, \t and \\ escapes.
QHash<int, QString> ParseStringTable(const QString& table);

} // namespace platform
