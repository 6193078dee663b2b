/*
 * Answers file sizes through the platform layer's file-status query.
 */
#include "common/FileRecords.h"

#include "platform/base/FileStatus.h"

int64_t QueryFileSize(const QString& path) {
    return platform::ReadableFileSize(path);
}
