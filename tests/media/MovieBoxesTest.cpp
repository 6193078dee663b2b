// The structure check of movie files, on real files made by FFmpeg and on crafted ones whose
// tables or elements claim more than they hold.
#include "platform/media/MovieBoxes.h"
#include "tests/support/TestSupport.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform::media::movie;

namespace {

QByteArray Box(const char* type, const QByteArray& payload) {
    QByteArray box(4, '\0');
    const uint32_t size = uint32_t(payload.size() + 8);
    for (int i = 0; i < 4; ++i)
        box[i] = char(size >> (24 - 8 * i));
    return box + QByteArray(type, 4) + payload;
}

QByteArray Word(uint32_t v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (24 - 8 * i));
    return b;
}

// Reads from the file in memory as the walks read a file: -1 past its end.
auto ReaderOf(const QByteArray& file) {
    return [&file](int64_t pos, unsigned char* buffer, int count) {
        if (pos < 0 || pos + count > file.size())
            return -1;
        std::memcpy(buffer, file.constData() + pos, size_t(count));
        return count;
    };
}

Container SniffedContainer(const QByteArray& file) {
    return SniffContainer(reinterpret_cast<const unsigned char*>(file.constData()),
                          int(file.size()));
}

bool IsoFits(const QByteArray& file) {
    return SniffedContainer(file) == Container::Iso &&
           IsoBoxesFit(ReaderOf(file), file.size(), 1000);
}

bool EbmlFits(const QByteArray& file) {
    return SniffedContainer(file) == Container::Matroska &&
           EbmlElementsFit(ReaderOf(file), file.size(), 1000);
}

// A movie of one track whose sample table holds one table box.
QByteArray MovieWithTable(const char* table, const QByteArray& payload) {
    const QByteArray stbl = Box("stbl", Box(table, payload));
    return Box("ftyp", "isom\0\0\0\0isom") +
           Box("moov", Box("trak", Box("mdia", Box("minf", stbl))));
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(MovieBoxesTest, FilesMadeByFfmpegFit) {
    QTemporaryDir dir;
    for (const char* name : {"a.mp4", "b.mov", "c.3gp", "d.mkv", "e.webm"}) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(name);
        const QString name2 = name;
        QStringList args{"-v",    "error", "-f",
                         "lavfi", "-i",    "testsrc=size=64x48:rate=10:duration=0.5"};
        if (name2.endsWith("webm"))
            args << "-c:v"
                 << "libvpx";
        if (name2.endsWith("3gp"))
            args << "-c:v"
                 << "h263"
                 << "-s"
                 << "128x96";
        testing_support::RunProgram("ffmpeg", args << path);
        const QByteArray file = ReadAll(path);
        ASSERT_GT(file.size(), 0);
        EXPECT_TRUE(name2.endsWith("mkv") || name2.endsWith("webm") ? EbmlFits(file)
                                                                    : IsoFits(file));
        // Cut short, the file's outer boxes claim more than it holds.
        EXPECT_FALSE(EbmlFits(file.left(file.size() - 20)) || IsoFits(file.left(file.size() - 20)));
    }
}

// A 72-byte file once had libavformat allocate a key frame table of gigabytes; each table that
// counts more entries than its box has room for is refused, one that fits is taken.
TEST(MovieBoxesTest, ASampleTableCountingMoreThanItsBoxHoldsIsRefused) {
    const QByteArray v0(4, '\0');
    const struct {
        const char* table;
        QByteArray fitting;
        QByteArray claiming;
    } cases[] = {
        {"stss", v0 + Word(2) + Word(1) + Word(5), v0 + Word(400'000'000) + Word(1)},
        {"stco", v0 + Word(1) + Word(8), v0 + Word(0x10000000) + Word(8)},
        {"co64", v0 + Word(1) + Word(0) + Word(8), v0 + Word(2) + Word(0) + Word(8)},
        {"stts", v0 + Word(1) + Word(1) + Word(1), v0 + Word(0x08000000)},
        {"ctts", v0 + Word(1) + Word(1) + Word(1), v0 + Word(1000)},
        {"stsc", v0 + Word(1) + Word(1) + Word(1) + Word(1), v0 + Word(1) + Word(1) + Word(1)},
        {"stsz", v0 + Word(0) + Word(1) + Word(9), v0 + Word(0) + Word(100'000'000)},
        {"stps", v0 + Word(1) + Word(3), v0 + Word(7) + Word(3)},
        {"trun", v0 + Word(3), QByteArray("\0\0\x01\0", 4) + Word(3) + Word(1)},
        {"senc", v0 + Word(2), v0 + Word(0xFFFFFF00)},
        {"saiz", v0 + QByteArray(1, '\0') + Word(3) + QByteArray(3, '\x10'),
         v0 + QByteArray(1, '\0') + Word(1000) + QByteArray(3, '\x10')},
        {"tfra", v0 + Word(1) + Word(0) + Word(1) + QByteArray(11, '\0'),
         v0 + Word(1) + Word(0) + Word(100) + QByteArray(11, '\0')},
        {"cmvd", Word(100) + QByteArray(10, 'z'), Word(0x7FFFFFFF) + QByteArray(10, 'z')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        EXPECT_TRUE(IsoFits(MovieWithTable(c.table, c.fitting)));
        const QByteArray claiming = MovieWithTable(c.table, c.claiming);
        EXPECT_LT(claiming.size(), 100);
        EXPECT_FALSE(IsoFits(claiming));
    }
    // One size for every sample needs no table.
    EXPECT_TRUE(IsoFits(MovieWithTable("stsz", v0 + Word(4) + Word(100'000'000))));
}

TEST(MovieBoxesTest, BoxesThatLeaveTheirContainerAreRefused) {
    const QByteArray ftyp = Box("ftyp", "isom\0\0\0\0isom");
    EXPECT_TRUE(IsoFits(ftyp + Box("mdat", QByteArray(40, 'x'))));
    QByteArray inflated = ftyp + Box("mdat", QByteArray(40, 'x'));
    inflated[ftyp.size() + 3] = char(0x7F); // claims 127 bytes of 48
    EXPECT_FALSE(IsoFits(inflated));
    // A track box larger than the movie box around it.
    QByteArray moov = Box("moov", Box("trak", QByteArray(16, '\0')));
    moov[8 + 3] = char(0x30);
    EXPECT_FALSE(IsoFits(ftyp + moov + Box("free", QByteArray(64, '\0'))));
}

TEST(MovieBoxesTest, MatroskaElementsBeyondTheFileAreRefused) {
    const QByteArray header = QByteArray("\x1A\x45\xDF\xA3\x80", 5); // empty EBML header
    const QByteArray segmentId("\x18\x53\x80\x67", 4);
    const QByteArray cluster("\x1F\x43\xB6\x75\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 12);
    // A segment of open size holding a cluster of open size with one small block.
    const QByteArray block = QByteArray("\xA3\x84", 2) + QByteArray("\x81\0\0\x80", 4);
    const QByteArray live =
        header + segmentId + QByteArray("\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8) + cluster + block;
    EXPECT_TRUE(EbmlFits(live));
    // The same block claiming 200 MB.
    const QByteArray huge = QByteArray("\xA3\x08\x00\x00\x00\x0B\xEB\xC2\x00", 9);
    EXPECT_FALSE(EbmlFits(header + segmentId + QByteArray("\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8) +
                          cluster + huge + QByteArray(4, '\0')));
    // A segment of stated size beyond the file.
    EXPECT_FALSE(
        EbmlFits(header + segmentId + QByteArray("\x84\0\0\0\x40", 1) + QByteArray(4, '\0')));
}
