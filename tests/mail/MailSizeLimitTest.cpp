// The user's configuration file is read only when it is a regular file, and never blocks: a named
// pipe, a folder or a device in its place, or a file the user may not read, leaves the default
// limit, at once.
#include "mail/MailSizeLimit.h"
#include "tests/mail/MailRecorder.h"
#include "tests/support/ChildRun.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using mail_testing::ScopedEnv;

namespace {

constexpr int64_t kMB = 1024 * 1024;
constexpr int64_t kDefault = static_cast<int64_t>(kDefaultMailSizeLimitMB) * kMB;

// A configuration folder of the test's own, with ostrel/ in it.
struct ConfigFolder {
    QTemporaryDir dir;
    ScopedEnv env{"XDG_CONFIG_HOME", QFile::encodeName(dir.path())};
    QString Settings() const { return dir.path() + "/ostrel/ostrel.conf"; }
    ConfigFolder() { QDir().mkpath(dir.path() + "/ostrel"); }
};

} // namespace

TEST(MailSizeLimitTest, AnythingButARegularFileLeavesTheDefaultAtOnce) {
    // A fault here hangs (a pipe's open) or never ends (a device's read): the body runs in a
    // child that is killed when it does not end.
    if (!testing_support::RunsInWatchedChild(20000))
        return;
    struct Case {
        const char* what;
        std::function<void(const QString& settings, const QString& folder)> make;
        int64_t limit;
    };
    const QByteArray setting = "[Mail]\nSizeLimitMB=10\n";
    const Case cases[] = {
        {"a regular file",
         [&](const QString& s, const QString&) { testing_support::WriteFile(s, setting); },
         10 * kMB},
        {"a link to a regular file",
         [&](const QString& s, const QString& folder) {
             testing_support::WriteFile(folder + "/real.conf", setting);
             ASSERT_EQ(::symlink(QFile::encodeName(folder + "/real.conf").constData(),
                                 QFile::encodeName(s).constData()),
                       0);
         },
         10 * kMB},
        {"a named pipe",
         [](const QString& s, const QString&) {
             ASSERT_EQ(::mkfifo(QFile::encodeName(s).constData(), 0600), 0);
         },
         kDefault},
        {"a folder", [](const QString& s, const QString&) { ASSERT_TRUE(QDir().mkpath(s)); },
         kDefault},
        {"a link to /dev/zero",
         [](const QString& s, const QString&) {
             ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(s).constData()), 0);
         },
         kDefault},
        {"a link that leads nowhere",
         [](const QString& s, const QString& folder) {
             ASSERT_EQ(::symlink(QFile::encodeName(folder + "/gone").constData(),
                                 QFile::encodeName(s).constData()),
                       0);
         },
         kDefault},
    };
    for (const Case& c : cases) {
        const ConfigFolder config;
        c.make(config.Settings(), config.dir.path());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(MailSizeLimit(), c.limit) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.what;
    }
}

TEST(MailSizeLimitTest, AFileTheUserMayNotReadLeavesTheDefault) {
    if (!testing_support::RunsUnprivileged())
        return;
    const ConfigFolder config;
    testing_support::WriteFile(config.Settings(), "[Mail]\nSizeLimitMB=10\n");
    ASSERT_EQ(::chmod(QFile::encodeName(config.Settings()).constData(), 0), 0);
    EXPECT_EQ(MailSizeLimit(), kDefault);
}

TEST(MailSizeLimitTest, TheSettingIsReadAsAUserWritesIt) {
    const struct {
        QByteArray text;
        int64_t limit;
    } cases[] = {
        {"[Mail]\nSizeLimitMB=10\n", 10 * kMB},
        {"; a comment\n[Other]\nSizeLimitMB=3\n\n[Mail]\n  SizeLimitMB = 2.5 \n", 5 * kMB / 2},
        {"[Mail]\r\nSizeLimitMB=\"4\"\r\n", 4 * kMB},
        {"[Mail]\nSizeLimitMB=7\nSizeLimitMB=0\n", 0},
        {"Mail/SizeLimitMB=6\n", 6 * kMB},
        {"[Mail]\nSizeLimitMB=ten\n", kDefault},
        {"[Mail]\nSizeLimitMB=-1\n", kDefault},
        {"[Other]\nSizeLimitMB=10\n", kDefault},
        {"[Mail]\n#SizeLimitMB=10\n", kDefault},
    };
    for (const auto& c : cases) {
        const ConfigFolder config;
        testing_support::WriteFile(config.Settings(), c.text);
        EXPECT_EQ(MailSizeLimit(), c.limit) << c.text.toStdString();
    }
}
