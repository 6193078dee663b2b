/*
 * Points XDG_CONFIG_HOME at a fresh folder whose settings file holds the given limit.
 */
#include "tests/mail/ScopedMailLimit.h"

#include "tests/support/TestSupport.h"

#include <QFile>

namespace mail_testing {

ScopedMailLimit::ScopedMailLimit(const QString& value)
    : m_config("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path())) {
    // Written as a user would write it.
    testing_support::WriteFile(m_dir.path() + "/ostrel/ostrel.conf",
                               "[Mail]\nSizeLimitMB=" + value.toUtf8() + "\n");
}

// m_config is destroyed before m_dir, so the variable is restored before its folder goes.
ScopedMailLimit::~ScopedMailLimit() = default;

} // namespace mail_testing
