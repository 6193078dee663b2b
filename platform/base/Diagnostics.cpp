#include "platform/base/Diagnostics.h"

namespace platform {

// Warnings and above only by default, so the info lines stay silent until a rule enables them.
Q_LOGGING_CATEGORY(LogMedia, "ostrel.media", QtWarningMsg)
Q_LOGGING_CATEGORY(LogPhoto, "ostrel.photo", QtWarningMsg)
Q_LOGGING_CATEGORY(LogMail, "ostrel.mail", QtWarningMsg)

} // namespace platform
