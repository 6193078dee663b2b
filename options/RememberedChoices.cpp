/*
 * Reads and writes the options dialog's choices as text in one section of the user's settings.
 * Loading starts from the struct's own defaults and replaces only what is present and readable, so
 * a missing or garbled entry leaves its default in place. Both directions use the same key
 * constants, so a key changed here stays matched between them.
 */
#include "options/RememberedChoices.h"

#include "platform/base/Diagnostics.h"
#include "platform/base/UserSettings.h"

#include <QRegularExpression>

namespace {

const QString kSection = QStringLiteral("Options");
const QString kResizePhotos = QStringLiteral("ResizePhotos");
const QString kPreset = QStringLiteral("Preset");
const QString kCompressVideos = QStringLiteral("CompressVideos");
const QString kRemoveLocation = QStringLiteral("RemoveLocation");

// "true" or "false" as written, a value that is neither keeps the default.
bool Flag(const QString& key, bool fallback) {
    const std::optional<QString> value = platform::UserSetting(kSection, key);
    if (!value)
        return fallback;
    // 1 and 0 are accepted too, though FlagText writes only the words; case and outer spaces do
    // not matter.
    const QString text = value->trimmed().toLower();
    if (text == u"true" || text == u"1")
        return true;
    if (text == u"false" || text == u"0")
        return false;
    return fallback;
}

QString FlagText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

RememberedChoices LoadRememberedChoices() {
    RememberedChoices choices;
    choices.bResizePhotos = Flag(kResizePhotos, choices.bResizePhotos);
    choices.bCompressVideos = Flag(kCompressVideos, choices.bCompressVideos);
    choices.bRemoveLocation = Flag(kRemoveLocation, choices.bRemoveLocation);
    // "640x480", as it is written back.
    static const QRegularExpression preset(
        QStringLiteral("^\\s*(\\d{1,5})\\s*[xX]\\s*(\\d{1,5})\\s*$"));
    // Five digits at most keep toInt from overflowing. "1024 X 768" gives 1024 and 768; "1024"
    // alone does not match and leaves both sides at 0, which means no preset chosen yet.
    if (const std::optional<QString> value = platform::UserSetting(kSection, kPreset)) {
        const QRegularExpressionMatch match = preset.match(*value);
        if (match.hasMatch()) {
            choices.nPresetWidth = match.captured(1).toInt();
            choices.nPresetHeight = match.captured(2).toInt();
        }
    }
    return choices;
}

void SaveRememberedChoices(const RememberedChoices& choices) {
    QList<QPair<QString, QString>> values{{kResizePhotos, FlagText(choices.bResizePhotos)},
                                          {kCompressVideos, FlagText(choices.bCompressVideos)},
                                          {kRemoveLocation, FlagText(choices.bRemoveLocation)}};
    // Unless both sides are above zero no preset is written, so "0x0" never reaches the settings
    // from here.
    if (choices.nPresetWidth > 0 && choices.nPresetHeight > 0)
        values.append(
            {kPreset,
             QStringLiteral("%1x%2").arg(choices.nPresetWidth).arg(choices.nPresetHeight)});
    if (!platform::SetUserSettings(kSection, values))
        qCInfo(platform::LogMail) << "the choices could not be kept in"
                                  << platform::UserSettingsPath();
}
