#include "platform/mapi/CarriedNames.h"

#include "platform/base/PathForm.h"
#include "platform/base/PathText.h"

namespace platform::mapi {

namespace {

bool IsRawByte(QChar c) {
    return IsRawByteUnit(c.unicode());
}

// Routes that hand a path's bytes on as they are; the others read it as UTF-8 text.
bool TakesRawBytes(Carrier carrier) {
    return carrier == Carrier::MailtoAddress || carrier == Carrier::CommandLine;
}

// A byte that is not UTF-8 in a file's name travels in no encoding: no mail program can name
// such an attachment in its message (a MIME header names a file in a declared encoding), so no
// route carries it there. In the folders on the way only the routes that read UTF-8 lose it.
bool IsBad(Carrier carrier, QChar c, bool inName) {
    if (IsRawByte(c))
        return inName || !TakesRawBytes(carrier);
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

namespace {

bool CarriesWith(Carrier carrier, const QString& path, bool rawFoldersAllowed) {
    const qsizetype nameStart = path.lastIndexOf(u'/') + 1;
    for (qsizetype k = 0; k < path.size(); ++k) {
        const bool inName = k >= nameStart || !rawFoldersAllowed;
        if (IsBad(carrier, path[k], inName))
            return false;
    }
    return !EndsInBadQuote(carrier, path);
}

} // namespace

bool Carries(Carrier carrier, const QString& path) {
    return CarriesWith(carrier, path, false);
}

bool CarriesInOutbox(Carrier carrier, const QString& path) {
    return CarriesWith(carrier, path, true);
}

QString CarriableName(Carrier carrier, QString fileName) {
    fileName = ReadableName(fileName);
    for (QChar& c : fileName) {
        if (IsBad(carrier, c, true))
            c = u'_';
    }
    if (EndsInBadQuote(carrier, fileName))
        fileName.back() = u'_';
    return fileName;
}

} // namespace platform::mapi
