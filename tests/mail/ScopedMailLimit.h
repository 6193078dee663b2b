#pragma once

#include "tests/mail/MailRecorder.h"

#include <QString>
#include <QTemporaryDir>

namespace mail_testing {

// The user's configuration, for a scope, is a file of the test's own that sets the mail size
// limit to value (megabytes, as a user writes it), in a configuration folder (XDG_CONFIG_HOME) of
// its own; the folder before it comes back afterwards.
class ScopedMailLimit {
public:
    explicit ScopedMailLimit(const QString& value);
    ~ScopedMailLimit();
    ScopedMailLimit(const ScopedMailLimit&) = delete;
    ScopedMailLimit& operator=(const ScopedMailLimit&) = delete;

private:
    QTemporaryDir m_dir;
    ScopedEnv m_config;
};

} // namespace mail_testing
