#pragma once

#include <QString>
#include <QStringList>
#include <chrono>

namespace platform::mapi {

// Outbox entries older than this are purged: a mail program has had its chance to read them.
inline constexpr std::chrono::hours kOutboxKeep{72};

// The outbox of the private temporary folder: <root>/outbox/<unique>/<name>, one entry folder per
// attachment. An entry holds a reference (hard link, or a copy) to a file the mail program may
// read only when the user presses Send, long after the module has deleted its own copy.
class Outbox {
public:
    explicit Outbox(QString privateRoot) : m_strRoot(std::move(privateRoot)) {}
    Outbox(const Outbox&) = delete;
    Outbox& operator=(const Outbox&) = delete;

    // Removes entries older than maxAge. Links are removed, never followed.
    void Purge(std::chrono::seconds maxAge) const;

    // A reference to the regular file at path, named name, in a new entry; empty when none can
    // be made (the outbox is unsafe, the file is not a regular file, the disk is full).
    QString AddReference(const QString& path, const QString& name);

    // Removes the entries this object made: used when nothing was handed on.
    void Discard();

private:
    QString OutboxFolder(bool create) const;

    QString m_strRoot;
    QStringList m_entries;
};

} // namespace platform::mapi
