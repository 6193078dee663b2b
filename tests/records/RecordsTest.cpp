// The attachment records the options dialog builds from the sorted path lists: which files get
// one, with what path and size, and in which order.
#include "tests/pixkit/TestPictures.h"
#include "tests/records/RecordsFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Unprivileged.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using pixkit_testing::WritePicture;
using records_testing::MakePipe;
using records_testing::Records;
using records_testing::SetFileLength;

namespace {

constexpr int64_t k5GiB = int64_t{5} << 30;

int64_t SizeOf(const QString& path) {
    return QFileInfo(path).size();
}

template <typename Record> QStringList PathsOf(const std::vector<Record>& records) {
    QStringList paths;
    for (const Record& r : records)
        paths << r.strPath;
    return paths;
}

// Restores the working folder on every way out of a test.
class WorkingFolder {
public:
    explicit WorkingFolder(const QString& folder) : m_previous(QDir::currentPath()) {
        QDir::setCurrent(folder);
    }
    ~WorkingFolder() { QDir::setCurrent(m_previous); }

private:
    QString m_previous;
};

} // namespace

// A photo without a picture the library reads still has its record, with no resolution: it
// goes as it is, and counts in the total.
TEST(RecordsTest, EveryPhotoHasARecordAndEveryListKeepsTheCallersOrder) {
    Records f;
    WritePicture(f.Path("c.jpg"), 300, 200);
    testing_support::WriteFile(f.Path("holiday.jpg"), "Dear all, the holiday was lovely.\n");
    WritePicture(f.Path("a.png"), 640, 480);
    WritePicture(f.Path("b.tif"), 50, 40);
    for (const char* name : {"z.avi", "m.avi", "a.avi", "z.txt", "a.txt"})
        testing_support::WriteFile(f.Path(name), QByteArray(100, 'x'));

    const CAttachOptionsDlg& dlg = f.Build(
        {f.Path("c.jpg"), f.Path("holiday.jpg"), f.Path("a.png"), f.Path("b.tif")},
        {f.Path("z.avi"), f.Path("m.avi"), f.Path("a.avi")}, {f.Path("z.txt"), f.Path("a.txt")});

    ASSERT_EQ(PathsOf(dlg.m_arrPhotos), QStringList({f.Path("c.jpg"), f.Path("holiday.jpg"),
                                                     f.Path("a.png"), f.Path("b.tif")}));
    const int sizes[][2] = {{300, 200}, {0, 0}, {640, 480}, {50, 40}};
    int64_t total = 0;
    for (std::size_t i = 0; i < dlg.m_arrPhotos.size(); ++i) {
        const PhotoFileInfo& photo = dlg.m_arrPhotos[i];
        EXPECT_EQ(photo.nWidth, sizes[i][0]);
        EXPECT_EQ(photo.nHeight, sizes[i][1]);
        EXPECT_EQ(photo.nSize, SizeOf(photo.strPath));
        EXPECT_EQ(photo.nTargetWidth, 0);
        EXPECT_EQ(photo.nTargetHeight, 0);
        total += SizeOf(photo.strPath);
    }
    EXPECT_EQ(PathsOf(dlg.m_arrVideos),
              QStringList({f.Path("z.avi"), f.Path("m.avi"), f.Path("a.avi")}));
    EXPECT_EQ(PathsOf(dlg.m_arrOthers), QStringList({f.Path("z.txt"), f.Path("a.txt")}));
    EXPECT_EQ(dlg.m_nTotalSize, total + 5 * 100);
}

TEST(RecordsTest, RelativePhotoAndVideoPathsBecomeAbsoluteWhileOtherPathsStayAsGiven) {
    Records f;
    WritePicture(f.Path("pics/beach.jpg"), 120, 90);
    testing_support::WriteFile(f.Path("clip.avi"), "RIFF");
    testing_support::WriteFile(f.Path("notes.txt"), "notes");
    const WorkingFolder cwd(f.Folder());

    const CAttachOptionsDlg& dlg =
        f.Build({"pics/../pics/beach.jpg"}, {"./clip.avi"}, {"notes.txt"});
    const QString folder = QDir::currentPath();
    ASSERT_EQ(dlg.m_arrPhotos.size(), 1u);
    EXPECT_EQ(dlg.m_arrPhotos[0].strPath, folder + "/pics/beach.jpg");
    ASSERT_EQ(dlg.m_arrVideos.size(), 1u);
    EXPECT_EQ(dlg.m_arrVideos[0].strPath, folder + "/clip.avi");
    ASSERT_EQ(dlg.m_arrOthers.size(), 1u);
    EXPECT_EQ(dlg.m_arrOthers[0].strPath, "notes.txt");
    EXPECT_EQ(dlg.m_arrOthers[0].nSize, 5);
}

TEST(RecordsTest, FilesOfFiveGibibytesCountWholeInTheTotalAndInVideoRecordsOnly) {
    Records f;
    // A real picture header followed by a hole: it loads, and it is 5 GiB long.
    WritePicture(f.Path("big.jpg"), 64, 48);
    ASSERT_TRUE(SetFileLength(f.Path("big.jpg"), k5GiB));
    testing_support::WriteFile(f.Path("big.avi"), {});
    ASSERT_TRUE(SetFileLength(f.Path("big.avi"), k5GiB));
    testing_support::WriteFile(f.Path("big.bin"), {});
    ASSERT_TRUE(SetFileLength(f.Path("big.bin"), k5GiB + 7));

    const CAttachOptionsDlg& dlg =
        f.Build({f.Path("big.jpg")}, {f.Path("big.avi")}, {f.Path("big.bin")});
    ASSERT_EQ(dlg.m_arrPhotos.size(), 1u);
    ASSERT_EQ(dlg.m_arrVideos.size(), 1u);
    ASSERT_EQ(dlg.m_arrOthers.size(), 1u);
    EXPECT_EQ(dlg.m_arrVideos[0].nSize, k5GiB);
    // 5 GiB is 1 GiB past a multiple of 2^32: that is what a 32-bit size keeps.
    EXPECT_EQ(dlg.m_arrPhotos[0].nSize, int32_t{1} << 30);
    EXPECT_EQ(dlg.m_arrOthers[0].nSize, (int32_t{1} << 30) + 7);
    EXPECT_EQ(dlg.m_nTotalSize, 3 * k5GiB + 7);
}

TEST(RecordsTest, FilesThatAreNoPlainPictureGetTheOutcomeOfTheirKind) {
    Records f;
    testing_support::WriteFile(f.Path("empty.jpg"), {});
    testing_support::WriteFile(f.Path("empty.avi"), {});
    testing_support::WriteFile(f.Path("junk.avi"), QByteArray(300, '\x7F'));
    for (const char* name : {"folder.jpg", "folder.avi", "folder.doc"})
        ASSERT_TRUE(QDir().mkdir(f.Path(name)));
    for (const char* name : {"pipe.jpg", "pipe.avi", "pipe.doc"})
        ASSERT_TRUE(MakePipe(f.Path(name)));

    const QStringList others{f.Path("folder.doc"), f.Path("pipe.doc"), f.Path("missing.doc")};
    const CAttachOptionsDlg& dlg = f.Build(
        {f.Path("empty.jpg"), f.Path("folder.jpg"), f.Path("pipe.jpg"), f.Path("missing.jpg")},
        {f.Path("empty.avi"), f.Path("junk.avi"), f.Path("folder.avi"), f.Path("pipe.avi"),
         f.Path("missing.avi")},
        others);

    // No photo loads, and every one that exists is listed all the same, without a resolution;
    // every video and other file that exists is listed, its content unexamined; each with size 0
    // where there is no plain file to read the size of. The hand-off names what it cannot send.
    ASSERT_EQ(PathsOf(dlg.m_arrPhotos),
              QStringList({f.Path("empty.jpg"), f.Path("folder.jpg"), f.Path("pipe.jpg")}));
    for (const PhotoFileInfo& photo : dlg.m_arrPhotos) {
        EXPECT_EQ(photo.nSize, 0);
        EXPECT_EQ(photo.nWidth, 0);
        EXPECT_EQ(photo.nHeight, 0);
    }
    const std::pair<const char*, int64_t> videos[] = {
        {"empty.avi", 0}, {"junk.avi", 300}, {"folder.avi", 0}, {"pipe.avi", 0}};
    ASSERT_EQ(dlg.m_arrVideos.size(), std::size(videos));
    for (std::size_t i = 0; i < std::size(videos); ++i) {
        EXPECT_EQ(dlg.m_arrVideos[i].strPath, f.Path(videos[i].first));
        EXPECT_EQ(dlg.m_arrVideos[i].nSize, videos[i].second);
    }
    ASSERT_EQ(PathsOf(dlg.m_arrOthers), others.mid(0, 2));
    EXPECT_EQ(dlg.m_arrOthers[0].nSize, 0);
    EXPECT_EQ(dlg.m_arrOthers[1].nSize, 0);
    EXPECT_EQ(dlg.m_nTotalSize, 300);
    // The mail still takes the caller's list of other files, the missing one included.
    EXPECT_EQ(*dlg.m_pOtherPaths, others);
}

TEST(RecordsTest, AFileWithoutReadPermissionIsListedAsFarAsItCanBeRead) {
    testing_support::AlsoRunUnprivileged(); // the other branch below, when the tests run as root
    Records f;
    WritePicture(f.Path("locked.jpg"), 64, 48);
    testing_support::WriteFile(f.Path("locked.doc"), "secret");
    for (const char* name : {"locked.jpg", "locked.doc"})
        ASSERT_EQ(::chmod(QFile::encodeName(f.Path(name)).constData(), 0), 0);
    const bool readable = ::access(QFile::encodeName(f.Path("locked.doc")).constData(), R_OK) == 0;

    const CAttachOptionsDlg& dlg = f.Build({f.Path("locked.jpg")}, {}, {f.Path("locked.doc")});
    // The superuser reads it all the same; anyone else gets records of size 0, the photo's
    // without a resolution (the hand-off names both as unreadable).
    ASSERT_EQ(dlg.m_arrPhotos.size(), 1u);
    EXPECT_EQ(dlg.m_arrPhotos[0].nWidth, readable ? 64 : 0);
    EXPECT_EQ(dlg.m_arrPhotos[0].nSize, readable ? SizeOf(f.Path("locked.jpg")) : 0);
    ASSERT_EQ(dlg.m_arrOthers.size(), 1u);
    EXPECT_EQ(dlg.m_arrOthers[0].nSize, readable ? 6 : 0);
}

// The size is asked of the file system, never learnt by opening: opening a device can start
// it, and opening a pipe wakes its writer. The kernel reports every open of a watched path.
TEST(RecordsTest, QueryFileSizeOpensNothing) {
    Records f;
    testing_support::WriteFile(f.Path("plain.txt"), QByteArray(77, 'p'));
    testing_support::WriteFile(f.Path("empty.txt"), {});
    ASSERT_TRUE(QDir().mkdir(f.Path("folder")));
    ASSERT_TRUE(MakePipe(f.Path("pipe")));
    const std::pair<const char*, int64_t> cases[] = {
        {"plain.txt", 77}, {"empty.txt", 0}, {"folder", 0}, {"pipe", 0}};
    for (const auto& [name, size] : cases) {
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(f.Path(name)).constData(), IN_OPEN),
                  0);
        EXPECT_EQ(QueryFileSize(f.Path(name)), size) << name;
        alignas(inotify_event) char events[4096];
        EXPECT_LT(read(watch, events, sizeof events), 0) << name << " was opened";
        close(watch);
    }
}

TEST(RecordsTest, QueryFileSizeAnswersThePlainFilesSizeAndZeroForAnythingElse) {
    Records f;
    testing_support::WriteFile(f.Path("plain.txt"), QByteArray(1234, 'p'));
    testing_support::WriteFile(f.Path("empty.txt"), {});
    ASSERT_TRUE(QDir().mkdir(f.Path("folder")));
    ASSERT_TRUE(MakePipe(f.Path("pipe")));
    const std::pair<QString, int64_t> cases[] = {{f.Path("plain.txt"), 1234},
                                                 {f.Path("empty.txt"), 0},
                                                 {f.Path("folder"), 0},
                                                 {f.Path("pipe"), 0},
                                                 {f.Path("missing"), 0},
                                                 {"/dev/null", 0},
                                                 {QString(), 0}};
    for (const auto& [path, size] : cases)
        EXPECT_EQ(QueryFileSize(path), size) << qPrintable(path);
}

// Phone and web pictures are photos like the others, read from their content: a movie named
// like a HEIC picture (both are ISO media files) holds no picture.
TEST(RecordsTest, PhonePicturesHaveTheirSizesAndAMovieNamedLikeOneHasNone) {
    Records f;
    const struct {
        const char* name;
        int width;
        int height;
    } pictures[] = {
        {"IMG_0001.HEIC", 96, 64}, {"b.heif", 40, 30}, {"c.avif", 64, 48}, {"d.webp", 50, 20}};
    QStringList paths;
    for (const auto& picture : pictures) {
        WritePicture(f.Path(picture.name), picture.width, picture.height);
        paths << f.Path(picture.name);
    }
    testing_support::RunProgram("ffmpeg", {"-v", "error", "-f", "lavfi", "-i",
                                           "testsrc=size=64x48:rate=5:duration=0.4", "-f", "mp4",
                                           f.Path("movie.heic")});
    ASSERT_GT(SizeOf(f.Path("movie.heic")), 0);
    paths << f.Path("movie.heic");

    const CAttachOptionsDlg& dlg = f.Build(paths, {}, {});
    ASSERT_EQ(dlg.m_arrPhotos.size(), std::size(pictures) + 1);
    for (std::size_t i = 0; i < std::size(pictures); ++i) {
        EXPECT_EQ(dlg.m_arrPhotos[i].strPath, paths[qsizetype(i)]);
        EXPECT_EQ(dlg.m_arrPhotos[i].nWidth, pictures[i].width);
        EXPECT_EQ(dlg.m_arrPhotos[i].nHeight, pictures[i].height);
        EXPECT_EQ(dlg.m_arrPhotos[i].nSize, SizeOf(paths[qsizetype(i)]));
    }
    // The movie goes as the file it is, with no resolution.
    const PhotoFileInfo& movie = dlg.m_arrPhotos.back();
    EXPECT_EQ(movie.strPath, f.Path("movie.heic"));
    EXPECT_EQ(movie.nWidth, 0);
    EXPECT_EQ(movie.nHeight, 0);
    EXPECT_EQ(movie.nSize, SizeOf(f.Path("movie.heic")));
}
