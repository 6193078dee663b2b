/*
 * Cuts paths at their slashes and dots, and carries them between QString and the bytes that system
 * calls take. NativePath and PathFromNative are the crossing in each direction, and the functions
 * here that reach the system go through them. ReadableName leaves that form: text in which it
 * replaced raw byte units no longer leads back to the file.
 */
#include "platform/base/PathText.h"

#include "platform/base/PathForm.h"

#include <cerrno>
#include <iconv.h>
#include <langinfo.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

QString FileNameOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

QString ExtensionOf(const QString& path) {
    const QString name = FileNameOf(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot);
}

QString FolderWithSlashOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash + 1);
}

bool IsPlainFileName(const QString& name) {
    return !name.isEmpty() && !name.contains(u'/') && name != u"." && name != u"..";
}

QByteArray NativePath(const QString& path) {
    const std::string bytes =
        PathBytesOf({reinterpret_cast<const char16_t*>(path.utf16()), std::size_t(path.size())});
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString PathFromNative(const QByteArray& bytes) {
    const std::u16string text = PathTextOf({bytes.constData(), std::size_t(bytes.size())});
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QString AbsolutePathOf(const QString& path) {
    if (path.startsWith(u'/'))
        return path;
    std::vector<char> folder(4096);
    // ERANGE means the buffer was too short, so it doubles and the call is made again: 4096, then
    // 8192. After any other failure, such as a removed current folder, the caller gets the
    // relative path back unchanged.
    while (!::getcwd(folder.data(), folder.size())) {
        if (errno != ERANGE)
            return path;
        folder.resize(folder.size() * 2);
    }
    return PathFromNative(QByteArray(folder.data())) + u'/' + path;
}

namespace {

bool HasRawBytes(const QString& text) {
    for (const QChar c : text) {
        if (IsRawByteUnit(c.unicode()))
            return true;
    }
    return false;
}

// The bytes as the locale's encoding reads them, when that is not UTF-8 (which they are not) and
// it decodes every byte; a null text otherwise.
QString InLocaleEncoding(const QByteArray& bytes) {
    const char* codeset = ::nl_langinfo(CODESET);
    const QByteArray name = QByteArray(codeset ? codeset : "").toUpper();
    if (name.isEmpty() || name == "UTF-8" || name == "UTF8" || name == "ANSI_X3.4-1968")
        return {};
    const iconv_t handle = ::iconv_open("UTF-8", codeset);
    if (handle == reinterpret_cast<iconv_t>(-1))
        return {};
    const std::unique_ptr<void, int (*)(iconv_t)> converter(handle, ::iconv_close);
    // Four bytes for each input byte, the longest UTF-8 sequence; if that still falls short, iconv
    // fails as for a bad byte and the result is null.
    QByteArray out(bytes.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = bytes.size();
    char* to = out.data();
    size_t outLeft = out.size();
    if (::iconv(converter.get(), &in, &inLeft, &to, &outLeft) == static_cast<size_t>(-1) ||
        inLeft != 0)
        return {};
    out.truncate(out.size() - static_cast<qsizetype>(outLeft));
    return QString::fromUtf8(out);
}

} // namespace

QString ReadableName(const QString& name) {
    if (!HasRawBytes(name))
        return name;
    // The whole name goes back to bytes first, as a multibyte encoding may need plain bytes beside
    // the raw ones to form a character.
    QString text = InLocaleEncoding(NativePath(name));
    if (text.isNull()) {
        text = name;
        for (QChar& c : text) {
            // The unit for byte 0xE9 becomes U+00E9; the one for 0x85 becomes U+0085, which the
            // next loop turns into '_'.
            if (IsRawByteUnit(c.unicode()))
                c = QChar(c.unicode() - kRawByteBase);
        }
    }
    // A control character U+0080..U+009F is no letter, in either reading.
    for (QChar& c : text) {
        if (c.unicode() >= 0x80 && c.unicode() <= 0x9F)
            c = u'_';
    }
    return text;
}

bool PathExists(const QString& path) {
    const QByteArray native = NativePath(path);
    struct stat info {};
    // A dangling link, or a folder on the way that may not be searched, also gives false.
    return !native.isEmpty() && ::stat(native.constData(), &info) == 0;
}

} // namespace platform
