#include "platform/mapi/CarriedNames.h"

#include "platform/base/PathForm.h"
#include "platform/base/PathText.h"

namespace platform::mapi {

namespace {

bool IsRawByte(QChar c) {
    return IsRawByteUnit(c.unicode());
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
