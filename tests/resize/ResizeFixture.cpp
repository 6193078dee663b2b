/*
 * Makes and measures pictures by running the vips command-line tools as separate processes, while
 * plain files and digests are handled in this process.
 */
#include "tests/resize/ResizeFixture.h"

#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace resize_testing {

QString MakePicture(const QString& path, int width, int height) {
    // Tests pass paths such as a/p.jpg, whose folder may not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    testing_support::RunProgram(
        "vips", {"black", path, QString::number(width), QString::number(height), "--bands", "3"});
    return path;
}

QString MakeFile(const QString& path, const QByteArray& bytes) {
    testing_support::WriteFile(path, bytes);
    return path;
}

QSize PixelSize(const QString& path) {
    QByteArray width, height;
    testing_support::RunProgram("vipsheader", {"-f", "width", path}, &width);
    testing_support::RunProgram("vipsheader", {"-f", "height", path}, &height);
    // Output that is not a number counts as 0.
    return QSize(width.trimmed().toInt(), height.trimmed().toInt());
}

QByteArray Digest(const QString& path) {
    QFile file(path);
    // A file that cannot be opened gives an empty digest, so two such files compare equal.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

} // namespace resize_testing
