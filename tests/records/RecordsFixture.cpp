/*
 * Wraps the POSIX calls mkfifo and truncate for Qt paths, encoding each name for the file system
 * and answering true on success.
 */
#include "tests/records/RecordsFixture.h"

#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

namespace records_testing {

bool MakePipe(const QString& path) {
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

bool SetFileLength(const QString& path, int64_t nBytes) {
    return ::truncate(QFile::encodeName(path).constData(), static_cast<off_t>(nBytes)) == 0;
}

} // namespace records_testing
