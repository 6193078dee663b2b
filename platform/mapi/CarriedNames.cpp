#include "platform/mapi/CarriedNames.h"

#include "platform/base/PathForm.h"
#include "platform/base/PathText.h"

#include <iconv.h>
#include <langinfo.h>
#include <memory>

namespace platform::mapi {

namespace {

bool IsRawByte(QChar c) {
    return IsRawByteUnit(c.unicode());
}

bool HasRawBytes(const QString& text) {
    for (const QChar c : text) {
        if (IsRawByte(c))
            return true;
    }
    return false;
}

// A byte that is not UTF-8 travels in no encoding: no mail program can name such an attachment
// in its message (a MIME header names a file in a declared encoding), so no route carries it.
bool IsBad(Carrier carrier, QChar c) {
    if (IsRawByte(c))
        return true;
    switch (carrier) {
    case Carrier::MailtoAddress:
        return c == u'\\' || c == u'\n';
    case Carrier::ThunderbirdList:
        return c == u'\\' || c == u'\n' || c == u',';
    case Carrier::CommandLine:
        return c == u'\n' || c == u'\r';
    case Carrier::FileUrl:
        return false;
    }
    return true;
}

// In the Thunderbird list a quote right before the separating comma ends the list early.
bool EndsInBadQuote(Carrier carrier, const QString& text) {
    return carrier == Carrier::ThunderbirdList && text.endsWith(u'\'');
}

// The name's bytes as the locale's encoding reads them, when that is not UTF-8 (which the name
// is not) and it decodes every byte; a null text otherwise.
QString InLocaleEncoding(const QByteArray& bytes) {
    const char* codeset = ::nl_langinfo(CODESET);
    const QByteArray name = QByteArray(codeset ? codeset : "").toUpper();
    if (name.isEmpty() || name == "UTF-8" || name == "UTF8" || name == "ANSI_X3.4-1968")
        return {};
    const iconv_t handle = ::iconv_open("UTF-8", codeset);
    if (handle == reinterpret_cast<iconv_t>(-1))
        return {};
    const std::unique_ptr<void, int (*)(iconv_t)> converter(handle, ::iconv_close);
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

// The name with each byte that is not UTF-8 read as a letter: as the locale's encoding reads
// the name where it decodes it, else by the Latin-1 letter of that byte ('_' for C1 controls).
QString ReadableName(const QString& fileName) {
    if (!HasRawBytes(fileName))
        return fileName;
    const QString local = InLocaleEncoding(NativePath(fileName));
    if (!local.isNull())
        return local;
    QString name = fileName;
    for (QChar& c : name) {
        if (IsRawByte(c))
            c = c.unicode() >= kRawByteBase + 0xA0 ? QChar(c.unicode() - kRawByteBase)
                                                   : QChar(u'_');
    }
    return name;
}

} // namespace

bool Carries(Carrier carrier, const QString& path) {
    for (const QChar c : path) {
        if (IsBad(carrier, c))
            return false;
    }
    return !EndsInBadQuote(carrier, path);
}

QString CarriableName(Carrier carrier, QString fileName) {
    fileName = ReadableName(fileName);
    for (QChar& c : fileName) {
        if (IsBad(carrier, c))
            c = u'_';
    }
    if (EndsInBadQuote(carrier, fileName))
        fileName.back() = u'_';
    return fileName;
}

} // namespace platform::mapi
