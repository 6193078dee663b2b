/*
 * Opens a regular file, works out from its first twelve bytes what stream type to offer, and
 * serves reads at offsets the caller chooses. Load drops the previous file before trying the new
 * one, so after a failed Load nothing is open and MediaTypesOf offers no type.
 */
#include "platform/media/FileSource.h"

#include "platform/media/MovieBoxes.h"

#include "platform/base/PathText.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::media {

FileSource::FileSource() : Filter(QStringLiteral("File Source (Async.)")) {
    AddPin(PinDirection::Output, QStringLiteral("Output"));
}

FileSource::~FileSource() {
    Close();
}

void FileSource::Close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_llLength = 0;
    m_subtype = Subtype::Unknown;
}

bool FileSource::Load(const QString& path) {
    Close();
    m_strPath.clear();
    const QByteArray native = platform::NativePath(path);
    struct stat info {};
    if (native.isEmpty() || ::stat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // Non-blocking, in case something other than a regular file took the name since the stat.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    // The checks and the values kept below come from the descriptor itself, so they describe the
    // file actually opened even if the name was given to another since the stat.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_llLength = info.st_size;
    m_device = info.st_dev;
    m_inode = info.st_ino;
    m_strPath = path;
    // An AVI file has "RIFF" at byte 0 and "AVI " at byte 8; the four size bytes between are not
    // compared. A file under twelve bytes is not taken for AVI, and the movie check sees it padded
    // with zeros.
    unsigned char head[12] = {};
    if (Read(0, head, sizeof head) == sizeof head && std::memcmp(head, "RIFF", 4) == 0 &&
        std::memcmp(head + 8, "AVI ", 4) == 0)
        m_subtype = Subtype::AviFile;
    else if (movie::SniffContainer(head, sizeof head) != movie::Container::None)
        m_subtype = Subtype::MovieFile;
    return true;
}

// Loops because pread may return less than asked. A short count means the end of the file, or an
// error after some bytes had arrived; -1 means that nothing was read.
int FileSource::Read(int64_t offset, uint8_t* buffer, int size) const {
    if (m_fd < 0 || offset < 0 || size < 0)
        return -1;
    int done = 0;
    while (done < size) {
        const ssize_t n = ::pread(m_fd, buffer + done, size - done, offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return done ? done : -1;
        if (n == 0)
            break;
        done += static_cast<int>(n);
    }
    return done;
}

bool FileSource::IsFile(dev_t device, ino_t inode) const {
    return m_fd >= 0 && m_device == device && m_inode == inode;
}

std::vector<MediaType> FileSource::MediaTypesOf(const Pin&) const {
    if (m_fd < 0)
        return {};
    MediaType type;
    type.majortype = MajorType::Stream;
    type.subtype = m_subtype;
    return {type};
}

} // namespace platform::media
