#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace platform {

// The first limit bytes (all, when it is shorter) of the regular file at path, read without ever
// blocking: nothing is opened that is not a regular file (a named pipe would hold the open or the
// read forever, a device could start or never end), and a pipe put in its place in between is
// refused too. Nothing when there is no regular file this process may read there.
std::optional<QByteArray> ReadSmallRegularFile(const QString& path, qsizetype limit);

} // namespace platform
