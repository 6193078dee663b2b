#pragma once

#include <QString>
#include <cstdint>

// One record per attachment, held by value in the options dialog's arrays.

struct PhotoFileInfo {
    QString strPath;   // absolute path, as the file-status query resolves it
    int32_t nSize = 0; // low 32 bits of the file size
    int nWidth = 0;    // as the imaging library reports it (displayed orientation)
    int nHeight = 0;
    int nTargetWidth = 0; // written by the size planning; 0 until it has run
    int nTargetHeight = 0;
    bool bHasLocation = false; // its metadata tells where it was taken
};

struct VideoFileInfo {
    QString strPath;   // absolute path
    int64_t nSize = 0; // full file size
};

struct OtherFileInfo {
    QString strPath;   // the path exactly as the caller gave it
    int32_t nSize = 0; // low 32 bits of the file size
};

// The size of a file in bytes; 0 when it cannot be opened for reading. Asks the file system and
// opens nothing, so a named pipe or device is neither waited on nor started.
int64_t QueryFileSize(const QString& path);
