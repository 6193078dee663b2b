#pragma once

#include <QString>
#include <QTemporaryDir>

namespace mail_testing {

// The user's configuration, for a scope, is a file of the test's own that sets the mail size
// limit to value (megabytes, as a user writes it); the configuration folder before it comes back
// afterwards.
class ScopedMailLimit {
public:
    explicit ScopedMailLimit(const QString& value);
    ~ScopedMailLimit();
    ScopedMailLimit(const ScopedMailLimit&) = delete;
    ScopedMailLimit& operator=(const ScopedMailLimit&) = delete;

private:
    QTemporaryDir m_dir;
};

} // namespace mail_testing
