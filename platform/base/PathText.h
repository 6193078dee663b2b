#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// The final component of a path: the text after its last '/', the whole path when it has none.
QString FileNameOf(const QString& path);

// The extension of the final component, from its last dot to the end, dot included; empty when
// the final component has no dot.
QString ExtensionOf(const QString& path);

// The folder part of a path with a trailing '/': "/tmp/a/b.jpg" gives "/tmp/a/"; a bare file
// name gives "".
QString FolderWithSlashOf(const QString& path);

// Whether name can only mean one entry inside a folder: not empty, no '/', not "." or "..".
bool IsPlainFileName(const QString& name);

// The bytes the file system holds for a path, and back, for any name, by the one path form
// (platform/base/PathForm.h): every byte string comes back exactly.
QByteArray NativePath(const QString& path);
QString PathFromNative(const QByteArray& bytes);

// The path as it stands when it begins with '/', else under the current folder (its bytes as
// the system gives them, whatever their encoding). Nothing is cleaned or resolved.
QString AbsolutePathOf(const QString& path);

// A name or path as a person reads it, all UTF-8: bytes that are not UTF-8 read as the locale's
// encoding where that decodes the whole name, else each as its Latin-1 letter ('_' for a control
// byte 0x80..0x9F); a name that is UTF-8 as it is. For showing and naming only: the file is
// found by the path itself.
QString ReadableName(const QString& name);

// Whether something exists at the path (links followed, nothing opened).
bool PathExists(const QString& path);

} // namespace platform
