/*
 * Collects a byte stream in a temporary file and renames it to the target once the stream has
 * ended. Prepare checks the target and creates the temporary file, the byte calls work on it at a
 * position kept in m_llPos, and EndOfStream closes and renames it. Other ways out of a run go
 * through Discard, which closes the descriptor and deletes the file that m_partial names. A write
 * error sticks until the next Prepare and bars the rename.
 */
#include "platform/media/FileWriter.h"

#include "platform/base/Diagnostics.h"
#include "platform/base/PathText.h"
#include "platform/media/FileSource.h"
#include "platform/media/FilterGraph.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::media {

namespace {

// mkostemp needs the six X at the very end of the name and replaces them in place.
constexpr char kPartialSuffix[] = ".partial-XXXXXX";

// The longest file name the folder's file system takes.
long NameLimitOf(const QString& folder) {
    const QByteArray native = platform::NativePath(folder.isEmpty() ? QStringLiteral(".") : folder);
    // pathconf answers -1 both on an error and where there is no fixed limit; 255 then stands in.
    const long limit = ::pathconf(native.constData(), _PC_NAME_MAX);
    return limit > 0 ? limit : 255;
}

// ".<name>.partial-XXXXXX", with the name cut short (at a character's start, so that the
// name stays readable text) where the whole would not fit the file system's name limit.
QByteArray PartialNameFor(const QByteArray& name, long limit) {
    // Counted in bytes: with a limit of 255, the leading dot takes 1 and the suffix 15, which
    // leaves 239 for the name.
    const long room = limit - 1 - long(sizeof kPartialSuffix - 1);
    QByteArray kept = name;
    if (room <= 0) {
        kept.clear();
    } else if (kept.size() > room) {
        // kept[cut] is the first byte to be dropped. If a two-byte character fills bytes 238 and
        // 239 and room is 239, byte 239 is a continuation byte, so cut moves to 238 and the whole
        // character goes.
        qsizetype cut = room;
        while (cut > 0 && (static_cast<unsigned char>(kept[cut]) & 0xC0) == 0x80)
            --cut; // not inside a UTF-8 sequence
        kept.truncate(cut);
    }
    return "." + kept + kPartialSuffix;
}

} // namespace

FileWriter::FileWriter() : Filter(QStringLiteral("File Writer")) {
    AddPin(PinDirection::Input, QStringLiteral("in"));
}

FileWriter::~FileWriter() {
    Discard();
}

// The path must hold still during a run, because EndOfStream works out the rename target from it
// again.
bool FileWriter::SetFileName(const QString& path) {
    if (path.isEmpty() || (Graph() && !Graph()->IsStopped()))
        return false;
    m_strPath = path;
    return true;
}

// Only Prepare looks at the mode, so a change during a run counts from the next one.
bool FileWriter::SetMode(FileWriteMode mode) {
    m_mode = mode;
    return true;
}

bool FileWriter::Accepts(const Pin&, const MediaType& type) const {
    return type.majortype == MajorType::Stream;
}

bool FileWriter::Prepare() {
    Discard();
    const QByteArray target = platform::NativePath(m_strPath);
    if (target.isEmpty()) {
        qCInfo(platform::LogMedia) << "file writer refused: no file name was set";
        return false;
    }
    struct stat info {};
    // lstat does not follow links, so a symbolic link at the target is refused as not being a
    // regular file, even in Overwrite mode.
    if (::lstat(target.constData(), &info) == 0) {
        if (m_mode != FileWriteMode::Overwrite || !S_ISREG(info.st_mode)) {
            qCInfo(platform::LogMedia) << "file writer refused" << platform::FileNameOf(m_strPath)
                                       << ": it exists and may not be overwritten";
            return false;
        }
        // Never write over a file this graph is reading.
        if (Graph())
            for (const auto& filter : Graph()->EnumFilters())
                if (auto* source = dynamic_cast<FileSource*>(filter.get()))
                    if (source->IsFile(info.st_dev, info.st_ino)) {
                        qCInfo(platform::LogMedia)
                            << "file writer refused" << platform::FileNameOf(m_strPath)
                            << ": it is the file being read";
                        return false;
                    }
    }
    const QString folder = platform::FolderWithSlashOf(m_strPath);
    // The temporary file shares the target's folder because rename cannot move a file across file
    // systems.
    QByteArray pattern =
        platform::NativePath(folder) +
        PartialNameFor(platform::NativePath(platform::FileNameOf(m_strPath)), NameLimitOf(folder));
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        qCInfo(platform::LogMedia) << "file writer cannot create a file next to"
                                   << platform::FileNameOf(m_strPath) << ":" << strerror(errno);
        return false;
    }
    m_fd = fd;
    // Copied only after mkostemp, which has by now put the real name into pattern.
    m_partial = pattern;
    m_llPos = m_llSize = 0;
    m_bFailed = false;
    return true;
}

int FileWriter::WriteBytes(const uint8_t* data, int size) {
    if (m_fd < 0 || m_bFailed)
        return -EIO;
    int done = 0;
    while (done < size) {
        // pwrite may take less than asked: if 60 of 100 bytes go out, the next round writes the
        // other 40 from 60 further on. m_llPos moves only once all are written.
        const ssize_t n = ::pwrite(m_fd, data + done, size - done, m_llPos + done);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as a failure too, or the loop could spin without progress.
        if (n <= 0) {
            qCInfo(platform::LogMedia) << "file writer failed on" << platform::FileNameOf(m_strPath)
                                       << ":" << (n < 0 ? strerror(errno) : "nothing written");
            m_bFailed = true; // a full disk, for one
            return -EIO;
        }
        done += static_cast<int>(n);
    }
    m_llPos += done;
    // Rewriting earlier bytes must not shrink the size: after 1000 bytes, a seek to 40 and a write
    // of 8 leave the position at 48 and the size at 1000.
    m_llSize = std::max(m_llSize, m_llPos);
    return done;
}

// Moves only the position kept here and makes no system call. Seeking beyond the end is allowed;
// the size grows only when something is written there.
int64_t FileWriter::SeekBytes(int64_t offset, int whence) {
    if (m_fd < 0)
        return -EIO;
    switch (whence) {
    case SEEK_SET:
        break;
    case SEEK_CUR:
        offset += m_llPos;
        break;
    case SEEK_END:
        offset += m_llSize;
        break;
    default:
        return -EINVAL;
    }
    if (offset < 0)
        return -EINVAL;
    m_llPos = offset;
    return offset;
}

int FileWriter::ReadBack(int64_t offset, uint8_t* data, int size) const {
    if (m_fd < 0 || offset < 0 || size < 0)
        return -EIO;
    for (;;) {
        // pread leaves the write position alone and may return fewer bytes than asked, or 0 at the
        // end of the file.
        const ssize_t n = ::pread(m_fd, data, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 ? -EIO : static_cast<int>(n);
    }
}

bool FileWriter::EndOfStream(Pin&) {
    if (m_fd < 0 || m_bFailed)
        return false;
    // Closed before the rename, as close can still report a write error. The descriptor is
    // forgotten either way, so that Discard does not close it again.
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    const QByteArray target = platform::NativePath(m_strPath);
    if (!closed || ::rename(m_partial.constData(), target.constData()) != 0) {
        qCInfo(platform::LogMedia) << "file writer cannot finish" << platform::FileNameOf(m_strPath)
                                   << ":" << strerror(errno);
        Discard();
        return false;
    }
    // With the name cleared, a later Discard has nothing to delete. Completion is reported only
    // now that the target is in place.
    m_partial.clear();
    ReportRendered();
    return true;
}

void FileWriter::Release() {
    Discard();
}

void FileWriter::Discard() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_partial.isEmpty())
        ::unlink(m_partial.constData());
    m_partial.clear();
}

} // namespace platform::media
