#include "platform/mapi/CarriedNames.h"

namespace platform::mapi {

namespace {

// The form a byte that is not UTF-8 takes in a path.
bool IsRawByte(QChar c) {
    return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF;
}

bool TakesRawBytes(Carrier carrier) {
    return carrier == Carrier::MailtoAddress || carrier == Carrier::CommandLine;
}

bool IsBad(Carrier carrier, QChar c) {
    if (IsRawByte(c) && !TakesRawBytes(carrier))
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
    for (QChar& c : fileName) {
        if (IsRawByte(c) && !TakesRawBytes(carrier))
            c = c.unicode() >= 0xDCA0 ? QChar(c.unicode() - 0xDC00) : QChar(u'_');
        else if (IsBad(carrier, c))
            c = u'_';
    }
    if (EndsInBadQuote(carrier, fileName))
        fileName.back() = u'_';
    return fileName;
}

} // namespace platform::mapi
