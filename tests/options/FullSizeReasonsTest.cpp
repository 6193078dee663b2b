// Why a file goes at its original size: a full disk says "no space", whether it stops the copy's
// place being made or cuts the copy short; anything else keeps its own reason.
#include "common/FullSizeFiles.h"
#include "resources/ResourceIds.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

TEST(FullSizeReasonsTest, NoPlaceForACopyOnAFullDiskIsNoSpaceAndOtherwiseNoFolder) {
    const std::pair<int, int> cases[] = {{ENOSPC, IDS_FULL_SIZE_NO_SPACE},
                                         {EDQUOT, IDS_FULL_SIZE_NO_SPACE},
                                         {EACCES, IDS_FULL_SIZE_NO_FOLDER},
                                         {EROFS, IDS_FULL_SIZE_NO_FOLDER},
                                         {ENOENT, IDS_FULL_SIZE_NO_FOLDER}};
    for (const auto& [error, reason] : cases)
        EXPECT_EQ(ReasonForNoCopyPath(error), reason) << error;
}

// A source larger than the room left where its copy lies (a sparse file: it takes no room of its
// own) is cut short for want of space; a small one for another reason.
TEST(FullSizeReasonsTest, ACopyCutShortWhereTheSourceCannotFitIsNoSpace) {
    QTemporaryDir dir;
    const QString copy = dir.filePath("copy.avi");
    testing_support::WriteFile(copy, "part");
    struct statvfs info {};
    ASSERT_EQ(::statvfs(QFile::encodeName(dir.path()).constData(), &info), 0);
    const int64_t free = static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);

    const QString large = dir.filePath("large.avi");
    testing_support::WriteFile(large, {});
    ASSERT_EQ(::truncate(QFile::encodeName(large).constData(), free + (int64_t(1) << 30)), 0);
    const QString small = dir.filePath("small.avi");
    testing_support::WriteFile(small, QByteArray(1000, 's'));

    EXPECT_EQ(ReasonForUnfinishedCopy(copy, large, IDS_FULL_SIZE_NOT_COMPRESSED),
              IDS_FULL_SIZE_NO_SPACE);
    EXPECT_EQ(ReasonForUnfinishedCopy(copy, small, IDS_FULL_SIZE_NOT_COMPRESSED),
              IDS_FULL_SIZE_NOT_COMPRESSED);
}
