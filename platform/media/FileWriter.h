// File Writer: writes the byte stream of the filter upstream to the target file. The bytes go
// to a hidden file beside the target that takes the target's name only once the stream has
// ended, so a stopped or failed run never leaves a partial target behind.
#pragma once

#include "platform/media/Filter.h"

#include <QByteArray>
#include <QString>
#include <sys/types.h>
#include <vector>

namespace platform::media {

enum class FileWriteMode { NoOverwrite, Overwrite };

class FileWriter : public Filter {
public:
    FileWriter();
    ~FileWriter() override;

    bool SetFileName(const QString& path);
    QString CurFile() const { return m_strPath; }
    // Overwrite replaces an existing target; otherwise a run with an existing target fails.
    bool SetMode(FileWriteMode mode);

    // The byte sink of the filter upstream, on the graph's thread.
    int WriteBytes(const uint8_t* data, int size);
    int64_t SeekBytes(int64_t offset, int whence);
    // Bytes written so far, read back from the file being written (a mux that moves its index
    // to the front reads what it wrote); the number read, or a negative error.
    int ReadBack(int64_t offset, uint8_t* data, int size) const;
    int64_t WrittenSize() const { return m_llSize; }

protected:
    bool Accepts(const Pin& pin, const MediaType& type) const override;
    bool Prepare() override;
    void Release() override;
    bool EndOfStream(Pin&) override;
    bool IsRenderer() const override { return true; }

private:
    void Discard();

    QString m_strPath;
    FileWriteMode m_mode = FileWriteMode::NoOverwrite;
    QByteArray m_partial; // native path of the file being written
    int m_fd = -1;
    int64_t m_llPos = 0;
    int64_t m_llSize = 0;
    bool m_bFailed = false;
};

} // namespace platform::media
