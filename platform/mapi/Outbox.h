#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>

namespace platform::mapi {

// Outbox entries older than this are purged: a mail program has had its chance to read them.
inline constexpr std::chrono::hours kOutboxKeep{72};

// The outbox of the private temporary folder: <root>/outbox/<entry>/<name>, one entry folder per
// attachment. An entry holds a reference (hard link, or a copy) to a file the mail program may
// read only when the user presses Send, long after the module has deleted its own copy. An
// entry's name tells which process made it.
class Outbox {
public:
    explicit Outbox(QString privateRoot) : m_strRoot(std::move(privateRoot)) {}
    Outbox(const Outbox&) = delete;
    Outbox& operator=(const Outbox&) = delete;

    // Removes entries older than maxAge, however deep or locked up. Links are removed, never
    // followed.
    void Purge(std::chrono::seconds maxAge) const;

    // Makes room for bytes more in the private folder's file system: while it lacks them, removes
    // the oldest entries whose hand-off is over (no runner that may have handed them on still
    // waits for its mail program). Answers whether the room is there.
    bool MakeRoom(int64_t bytes) const;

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

// Purges the outbox of the existing private folder, if there is one, of entries older than the
// keep time: run when the module starts and ends, so that a host that never sends again still
// lets them go.
void PurgeOutbox();

// Makes room as Outbox::MakeRoom does in the outbox of the existing private folder.
bool MakeRoomInOutbox(int64_t bytes);

} // namespace platform::mapi
