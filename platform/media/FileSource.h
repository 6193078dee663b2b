// File Source (Async.): opens a file and offers its bytes to the filter downstream, which
// reads at offsets of its choice. Its output pin's type names what the first bytes hold.
#pragma once

#include "platform/media/Filter.h"

#include <QString>
#include <sys/types.h>

namespace platform::media {

class FileSource : public Filter {
public:
    FileSource();
    ~FileSource() override;

    // Opens the file. Only a regular file is opened (a pipe or device is refused without being
    // opened, so nothing can block); false when it cannot be read.
    bool Load(const QString& path);
    QString CurFile() const { return m_strPath; }

    // The reader downstream filters use; thread-safe (positioned reads).
    int64_t Length() const { return m_llLength; }
    int Read(int64_t offset, uint8_t* buffer, int size) const;
    // Identity of the open file, so that a writer in the same graph can refuse to overwrite it.
    bool IsFile(dev_t device, ino_t inode) const;

protected:
    std::vector<MediaType> MediaTypesOf(const Pin&) const override;

private:
    void Close();

    QString m_strPath;
    int m_fd = -1;
    int64_t m_llLength = 0;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    Subtype m_subtype = Subtype::Unknown;
};

} // namespace platform::media
