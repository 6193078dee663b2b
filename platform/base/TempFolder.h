#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// The user's private temporary folder, <system temp>/ostrel-<uid>/: created with mode 0700 and
// used only while it is a real directory (not a link), owned by the user, with mode 0700. Empty
// when no such folder can be had.
QString PrivateTempRoot();

// The private folder when it already exists and passes the same checks; never creates it.
QString ExistingPrivateTempRoot();

// One call's own folder, made fresh (mkdtemp) inside the private folder on first use. Copies get
// their paths here under their source's file name; a name already taken in this call gets a
// subfolder of its own, so no copy ever replaces another file. The object remembers every path
// it handed out: those, and nothing else, are the call's temporary copies.
class CallTempFolder {
public:
    CallTempFolder() = default;
    // Removes the folders it made once they are empty; copies still in them stay (a hand-off
    // that never ran leaves them for the user).
    ~CallTempFolder();
    CallTempFolder(const CallTempFolder&) = delete;
    CallTempFolder& operator=(const CallTempFolder&) = delete;

    // A new path for a copy named fileName, reserved as an empty file of mode 0600 created
    // exclusively, so no existing file is ever written through it. Empty on failure.
    QString NewCopyPath(const QString& fileName);

    // Whether path is one this object handed out (a copy of this call).
    bool Owns(const QString& path) const;

    // Deletes path when it is one of this call's copies and is none of the given sources;
    // answers whether it deleted it.
    bool DeleteCopy(const QString& path, const QStringList& sources);

    // The call's folder, empty before the first NewCopyPath.
    QString Folder() const { return m_strFolder; }

private:
    QString m_strFolder;
    QStringList m_handedOut;
    QStringList m_subfolders;
};

} // namespace platform
