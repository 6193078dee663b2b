/*
 * Puts each input into a file in one temporary folder per process, and aborts when the folder or
 * file cannot be written.
 */
#include "ScratchFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

namespace fuzzing {

QString ScratchFolder() {
    // The initializer runs on the first call only; later calls reuse the folder.
    static const std::unique_ptr<QTemporaryDir> folder = [] {
        auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/ostrel-fuzz-XXXXXX");
        if (!dir->isValid())
            std::abort();
        return dir;
    }();
    return folder->path();
}

QString WriteScratch(const QString& name, const uint8_t* data, size_t size) {
    const QString path = ScratchFolder() + "/" + name;
    QFile file(path);
    // Truncate drops an earlier, longer input: 3 bytes after 10 leave 3.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        std::abort(); // the scratch folder is ours: failing to write it is the harness's fault
    return path;
}

} // namespace fuzzing
