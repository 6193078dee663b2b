#include "mail/MailSizeLimit.h"

#include "platform/base/Diagnostics.h"
#include "platform/base/UserSettings.h"

#include <cmath>
#include <optional>

namespace {

constexpr double kBytesPerMB = 1024.0 * 1024.0;
// Beyond any mail service: a larger setting counts as this.
constexpr double kMostMB = 1024.0 * 1024.0;

} // namespace

int64_t MailSizeLimit() {
    double megabytes = kDefaultMailSizeLimitMB;
    // Only a regular file is read: a pipe or device in its place must not hold the send.
    const std::optional<QString> value =
        platform::UserSetting(QStringLiteral("Mail"), QStringLiteral("SizeLimitMB"));
    if (value) {
        bool ok = false;
        const double set = value->toDouble(&ok);
        if (ok && std::isfinite(set) && set >= 0) {
            megabytes = std::min(set, kMostMB);
        } else {
            qCInfo(platform::LogMail)
                << "mail size limit" << *value << "in" << platform::UserSettingsPath()
                << "is no size: the default applies";
        }
    }
    return static_cast<int64_t>(megabytes * kBytesPerMB);
}
