/*
 * Splits paths at their last slash or dot and converts them between QString and the file system's
 * bytes. PathFromNative keeps each byte that is not UTF-8 as a lone low surrogate, and NativePath
 * turns that back into the same byte, so any name read from disk converts back unchanged.
 * PathExists hands stat the bytes made by NativePath.
 */
#include "platform/base/PathText.h"

#include <sys/stat.h>
#include <utility>

namespace platform {

QString FileNameOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

// Only the last component is searched, so "a.d/file" gives nothing; "x.tar.gz" gives ".gz" and
// ".profile" gives itself whole. The dot and the letter case are kept.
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

namespace {

constexpr char16_t kRawByteBase = 0xDC00; // a byte b that is not UTF-8 stands as U+DC00 + b

// U+20AC, for example, takes the three-byte branch and becomes E2 82 AC.
void AppendUtf8(QByteArray& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The code point of the well-formed UTF-8 sequence at bytes[at] and its length; length 0 when
// the bytes there are not one (overlong forms, surrogates and values past U+10FFFF are not).
std::pair<char32_t, int> DecodeUtf8(const QByteArray& bytes, qsizetype at) {
    const auto byte = [&](qsizetype k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return {lead, 1};
    int length;
    char32_t c;
    // Narrowed below for four lead bytes: after E0 or F0 a lower second byte would be overlong,
    // after ED a higher one would make a surrogate, after F4 a value past U+10FFFF.
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return {0, 0};
    }
    // Must come before the loop, which reads up to length - 1 bytes past the lead.
    if (at + length > bytes.size())
        return {0, 0};
    for (int k = 1; k < length; ++k) {
        const unsigned char next = byte(at + k);
        if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF))
            return {0, 0};
        c = (c << 6) | (next & 0x3F);
    }
    return {c, length};
}

} // namespace

QByteArray NativePath(const QString& path) {
    QByteArray out;
    // Enough for any text: one unit gives at most three bytes, and a surrogate pair four for its
    // two.
    out.reserve(path.size() * 3);
    for (qsizetype k = 0; k < path.size(); ++k) {
        const char16_t c = path[k].unicode();
        // Pairs are tested before raw bytes because their low half can lie in the same range:
        // U+1F480 is D83D DC80, and that DC80 is not the byte 0x80.
        if (QChar::isHighSurrogate(c) && k + 1 < path.size() && path[k + 1].isLowSurrogate()) {
            AppendUtf8(out, QChar::surrogateToUcs4(c, path[k + 1].unicode()));
            ++k;
        } else if (c >= kRawByteBase + 0x80 && c <= kRawByteBase + 0xFF) {
            out += static_cast<char>(c - kRawByteBase);
        } else if (QChar::isSurrogate(c)) {
            // Any other lone surrogate has no byte to return to and becomes the replacement
            // character, which cannot be undone.
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}

QString PathFromNative(const QByteArray& bytes) {
    QString path;
    path.reserve(bytes.size());
    for (qsizetype k = 0; k < bytes.size();) {
        const auto [c, length] = DecodeUtf8(bytes, k);
        if (length == 0) {
            path +=
                QChar(static_cast<char16_t>(kRawByteBase + static_cast<unsigned char>(bytes[k])));
            // Skips just the one bad byte, so a valid sequence right after it is still decoded.
            ++k;
            continue;
        }
        if (c >= 0x10000) {
            path += QChar(QChar::highSurrogate(c));
            path += QChar(QChar::lowSurrogate(c));
        } else {
            path += QChar(static_cast<char16_t>(c));
        }
        k += length;
    }
    return path;
}

bool PathExists(const QString& path) {
    const QByteArray native = NativePath(path);
    struct stat info {};
    return !native.isEmpty() && ::stat(native.constData(), &info) == 0;
}

} // namespace platform
