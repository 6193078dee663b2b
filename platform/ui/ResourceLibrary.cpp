/*
 * Maps a resource library file into memory, registers its bytes with Qt under a root path unique
 * in the process, and reads the string table out of it. Load drops the former library first and
 * sets the strings, mapping and root only once every step has worked, so a failed load leaves the
 * object empty. The root doubles as the loaded flag that Unload and TemplatePath test.
 */
#include "platform/ui/ResourceLibrary.h"

#include "platform/base/PathText.h"

#include <QFile>
#include <QResource>
#include <atomic>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QString Unescape(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A backslash that ends the text has nothing to escape and stays as it is.
        if (c != u'\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const QChar next = text[++i];
        if (next == u'n')
            out += u'\n';
        else if (next == u't')
            out += u'\t';
        else
            out += next;
    }
    return out;
}

QString NewRoot() {
    static std::atomic<int> counter{0};
    return QStringLiteral("/ostrel-rpk-%1").arg(++counter);
}

// The file mapped for reading, by its bytes (Qt's own opening would lose a folder name that is
// not UTF-8); unmapped when the last holder lets go. Nothing for anything but a regular file.
std::shared_ptr<const uchar> MapFile(const QString& path) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe; the
    // S_ISREG test below then turns it away.
    const int fd = ::open(NativePath(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat info {};
    void* data = MAP_FAILED;
    // An empty file is left out because mmap refuses a length of zero. The mapping outlives the
    // descriptor closed below.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        data = ::mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (data == MAP_FAILED)
        return {};
    const auto size = static_cast<size_t>(info.st_size);
    return std::shared_ptr<const uchar>(
        static_cast<const uchar*>(data),
        [size](const uchar* mapped) { ::munmap(const_cast<uchar*>(mapped), size); });
}

} // namespace

QHash<int, QString> ParseStringTable(const QString& table) {
    QHash<int, QString> strings;
    for (QStringView line : QStringView(table).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype tab = line.indexOf(u'\t');
        // Skips a line with no tab (-1) or with nothing before it (0).
        if (tab <= 0)
            continue;
        // A line whose id is not a number is dropped; a repeated id keeps its last text.
        bool ok = false;
        const int id = line.left(tab).toInt(&ok);
        if (ok)
            strings.insert(id, Unescape(line.mid(tab + 1)));
    }
    return strings;
}

ResourceLibrary::~ResourceLibrary() {
    Unload();
}

bool ResourceLibrary::Load(const QString& rpkPath) {
    Unload();
    const QString root = NewRoot();
    const std::shared_ptr<const uchar> data = MapFile(rpkPath);
    if (!data || !QResource::registerResource(data.get(), root))
        return false;
    QFile table(QLatin1Char(':') + root + QStringLiteral("/strings.txt"));
    if (!table.open(QIODevice::ReadOnly)) {
        // Must come before data goes out of scope, which unmaps the bytes Qt still refers to.
        QResource::unregisterResource(data.get(), root);
        return false;
    }
    m_strings = ParseStringTable(QString::fromUtf8(table.readAll()));
    m_data = data;
    m_strRoot = root;
    return true;
}

void ResourceLibrary::Unload() {
    if (!IsLoaded())
        return;
    // Unregister while the mapping and root are still held: Qt finds the registration by both.
    QResource::unregisterResource(m_data.get(), m_strRoot);
    m_strings.clear();
    m_data.reset();
    m_strRoot.clear();
}

QString ResourceLibrary::String(int id) const {
    return m_strings.value(id);
}

QString ResourceLibrary::TemplatePath(int id) const {
    if (!IsLoaded())
        return {};
    // Root "/ostrel-rpk-1" and id 101 give ":/ostrel-rpk-1/101.ui"; whether that form exists is
    // not checked.
    return QStringLiteral(":%1/%2.ui").arg(m_strRoot).arg(id);
}

} // namespace platform
