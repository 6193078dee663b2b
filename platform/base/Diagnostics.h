#pragma once

#include <QLoggingCategory>

namespace platform {

// Where a send explains itself: one line for every fallback, refusal, route choice and hand-off
// status, saying what happened and why. Silent by default; turned on with, for example,
// QT_LOGGING_RULES="ostrel.*.info=true" (or one of ostrel.media, ostrel.photo, ostrel.mail).
// Lines are written with qCInfo.
Q_DECLARE_LOGGING_CATEGORY(LogMedia)
Q_DECLARE_LOGGING_CATEGORY(LogPhoto)
Q_DECLARE_LOGGING_CATEGORY(LogMail)

} // namespace platform
