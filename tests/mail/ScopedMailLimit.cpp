/*
 * Points the user scope of QSettings at a folder with a hand-written ostrel.conf, and back again
 * on destruction.
 */
#include "mail/ScopedMailLimit.h"

#include "support/TestSupport.h"

#include <QSettings>
#include <QStandardPaths>

namespace mail_testing {

namespace {

void PointUserSettingsAt(const QString& folder) {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
}

} // namespace

ScopedMailLimit::ScopedMailLimit(const QString& value) {
    // Written as a user would write it, not through QSettings.
    testing_support::WriteFile(m_dir.path() + "/ostrel/ostrel.conf",
                               "[Mail]\nSizeLimitMB=" + value.toUtf8() + "\n");
    PointUserSettingsAt(m_dir.path());
}

ScopedMailLimit::~ScopedMailLimit() {
    // Runs before m_dir is destroyed, so QSettings leaves the folder before it is deleted; the
    // path is computed here, not remembered.
    PointUserSettingsAt(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

} // namespace mail_testing
