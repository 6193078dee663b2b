#include "mail/MailSizeLimit.h"

#include "platform/base/Diagnostics.h"
#include "platform/base/SmallFile.h"

#include <QStandardPaths>
#include <cmath>
#include <optional>

namespace {

constexpr double kBytesPerMB = 1024.0 * 1024.0;
// Beyond any mail service: a larger setting counts as this.
constexpr double kMostMB = 1024.0 * 1024.0;
// A configuration file is a few lines; what lies beyond this is not read.
constexpr qsizetype kMostSettingsBytes = 64 * 1024;

QString SettingsPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/ostrel/ostrel.conf");
}

// The value of key in [section] of an INI text as a user writes it (";" and "#" begin a comment
// line, a value may stand in double quotes; a key set twice counts as set last); the key may also
// stand as "section/key" before any section or in [General].
std::optional<QString> IniValue(const QByteArray& text, const QString& section,
                                const QString& key) {
    std::optional<QString> value;
    QString current = QStringLiteral("General");
    for (const QByteArray& rawLine : text.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            current = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        const QString name = line.left(equals).trimmed();
        if ((current == section && name == key) ||
            (current == u"General" && name == section + u'/' + key)) {
            QString set = line.mid(equals + 1).trimmed();
            if (set.size() >= 2 && set.startsWith(u'"') && set.endsWith(u'"'))
                set = set.mid(1, set.size() - 2);
            value = set;
        }
    }
    return value;
}

} // namespace

int64_t MailSizeLimit() {
    const QString path = SettingsPath();
    double megabytes = kDefaultMailSizeLimitMB;
    // Only a regular file is read: a pipe or device in its place must not hold the send.
    const std::optional<QByteArray> text = platform::ReadSmallRegularFile(path, kMostSettingsBytes);
    const std::optional<QString> value =
        text ? IniValue(*text, QStringLiteral("Mail"), QStringLiteral("SizeLimitMB"))
             : std::nullopt;
    if (value) {
        bool ok = false;
        const double set = value->toDouble(&ok);
        if (ok && std::isfinite(set) && set >= 0) {
            megabytes = std::min(set, kMostMB);
        } else {
            qCInfo(platform::LogMail)
                << "mail size limit" << *value << "in" << path << "is no size: the default applies";
        }
    }
    return static_cast<int64_t>(megabytes * kBytesPerMB);
}
