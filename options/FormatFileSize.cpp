/*
 * Scales a byte count down by 1024 at most three times and joins the number to its unit word from
 * the string table. 1536 gives 1.5 in kilobytes; a negative count stays in bytes.
 */
#include "options/FormatFileSize.h"

#include "platform/ui/ResourceContext.h"

void FormatFileSize(int64_t nBytes, QString& strOut) {
    constexpr double kStep = 1.0 / 1024.0;
    double value = static_cast<double>(nBytes);
    int unit = IDS_UNIT_BYTES;
    if (value >= 1024) {
        value *= kStep;
        unit = IDS_UNIT_KILOBYTES;
        if (value >= 1024) {
            value *= kStep;
            unit = IDS_UNIT_MEGABYTES;
            if (value >= 1024) {
                value *= kStep;
                unit = IDS_UNIT_GIGABYTES;
            }
        }
    }
    strOut = platform::FormatText(QStringLiteral("%.3g%s"), value, platform::LoadResString(unit));
}

QString FileSizeText(int64_t nBytes) {
    QString text;
    FormatFileSize(nBytes, text);
    return text;
}
