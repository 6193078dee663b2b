#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// The user's private temporary folder: usually <system temp>/ostrel-<uid>/, made with mode 0700
// and used only while it is a real directory (not a link) owned by the user; one of ours with
// another mode (made under a strict umask, say) is given mode 0700 again. When that name is taken
// by something that is not ours, a folder no one else can have made first is used instead: one
// of ours named ostrel-<uid>-XXXXXX in the same temporary folder, made with mkdtemp when there is
// none. Empty when no such folder can be had (the temporary folder is missing or read-only).
QString PrivateTempRoot();

// The private folder when it already exists and passes the same checks; never creates one.
QString ExistingPrivateTempRoot();

// Removes what calls whose process has gone (killed, crashed) left in the private folder: their
// call folders with every copy, whole or partial, in them. A call still running, in this process
// or another, is left alone.
void RemoveAbandonedCalls();

// One call's own folder, made fresh (mkdtemp) inside the private folder on first use. Copies get
// their paths here under their source's file name; a name already taken in this call gets a
// subfolder of its own, so no copy ever replaces another file. The object remembers every path
// it handed out: those, and nothing else, are the call's temporary copies. The folder is locked
// while the object lives, so that a later call knows it from one whose process has gone.
class CallTempFolder {
public:
    CallTempFolder() = default;
    // Removes the folders it made once they are empty.
    ~CallTempFolder();
    CallTempFolder(const CallTempFolder&) = delete;
    CallTempFolder& operator=(const CallTempFolder&) = delete;

    // A new path for a copy named fileName, reserved as an empty file of mode 0600 created
    // exclusively, so no existing file is ever written through it. Empty on failure; LastError
    // then says why.
    QString NewCopyPath(const QString& fileName);

    // The errno of the last NewCopyPath that failed (ENOSPC, EDQUOT, EROFS, ENOENT, ...); 0 after
    // one that succeeded.
    int LastError() const { return m_nLastError; }

    // Whether path is one this object handed out (a copy of this call).
    bool Owns(const QString& path) const;

    // Deletes path when it is one of this call's copies and is none of the given sources;
    // answers whether it deleted it. A deleted path is no longer one of the call's copies.
    bool DeleteCopy(const QString& path, const QStringList& sources);

    // The call's folder, empty before the first NewCopyPath.
    QString Folder() const { return m_strFolder; }

private:
    bool MakeFolder();

    QString m_strFolder;
    int m_nFolderLock = -1; // held open, and locked, for the object's life
    int m_nLastError = 0;
    QStringList m_handedOut;
    QStringList m_subfolders;
};

} // namespace platform
