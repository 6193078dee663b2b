/*
 * Reads the limit from the user's settings and converts it from megabytes to bytes. An unusable
 * value is logged and gives way to the default, so a slip in the file does not turn the check off.
 */
#include "mail/MailSizeLimit.h"

#include "platform/base/Diagnostics.h"

#include <QSettings>
#include <cmath>

namespace {

constexpr double kBytesPerMB = 1024.0 * 1024.0;
// Beyond any mail service: a larger setting counts as this.
constexpr double kMostMB = 1024.0 * 1024.0;

} // namespace

int64_t MailSizeLimit() {
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope,
                             QStringLiteral("ostrel"), QStringLiteral("ostrel"));
    const QVariant value = settings.value(QStringLiteral("Mail/SizeLimitMB"));
    double megabytes = kDefaultMailSizeLimitMB;
    if (value.isValid()) {
        bool ok = false;
        const double set = value.toString().trimmed().toDouble(&ok);
        if (ok && std::isfinite(set) && set >= 0) {
            megabytes = std::min(set, kMostMB);
        } else {
            qCInfo(platform::LogMail) << "mail size limit" << value.toString() << "in"
                                      << settings.fileName() << "is no size: the default applies";
        }
    }
    // The cap keeps the product within 2^40 bytes, far inside int64_t; a setting of 0.5 gives
    // 524288.
    return static_cast<int64_t>(megabytes * kBytesPerMB);
}
