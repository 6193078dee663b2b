#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

namespace platform {

// An argument vector for exec and posix_spawn (argv[0] included): it owns the bytes and the
// null-terminated array of pointers into them. Neither copied nor moved, so the pointers stay
// valid as long as it lives.
class ArgumentVector {
public:
    explicit ArgumentVector(const QList<QByteArray>& arguments);
    // The program and its arguments as the bytes the file system holds.
    ArgumentVector(const QString& program, const QStringList& arguments);
    ArgumentVector(const ArgumentVector&) = delete;
    ArgumentVector& operator=(const ArgumentVector&) = delete;

    char* const* Get() const { return m_pointers.data(); }

private:
    void PointAtHeld();

    std::vector<QByteArray> m_held;
    std::vector<char*> m_pointers;
};

} // namespace platform
