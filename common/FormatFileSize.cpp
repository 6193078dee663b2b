#include "common/FormatFileSize.h"

#include "platform/ui/ResourceContext.h"

namespace {

constexpr char kSizeFormat[] = "%.3g";
constexpr char kWholeSizeFormat[] = "%.0f";
constexpr double kStep = 1.0 / 1024.0;

// "%.3g" writes a value that rounds to 1000 or more in exponent form ("1.02e+03").
bool HasExponent(const QString& number) {
    return number.contains(u'e');
}

} // namespace

void FormatFileSize(int64_t nBytes, QString& strOut) {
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
    QString number = platform::FormatText(QLatin1String(kSizeFormat), value);
    // 1000 to 1023 of a unit reads as a fraction of the next one ("0.999 MB"); beyond the
    // largest unit the size is a whole number ("5120 GB").
    if (HasExponent(number) && value > 0 && unit != IDS_UNIT_GIGABYTES) {
        value *= kStep;
        ++unit;
        number = platform::FormatText(QLatin1String(kSizeFormat), value);
    }
    if (HasExponent(number))
        number = platform::FormatText(QLatin1String(kWholeSizeFormat), value);
    strOut = number + platform::LoadResString(unit);
}

QString FileSizeText(int64_t nBytes) {
    QString text;
    FormatFileSize(nBytes, text);
    return text;
}
