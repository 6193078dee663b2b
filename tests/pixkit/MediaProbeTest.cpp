// ZQMediaBasic over AVI files made by ffmpeg: the video stream's FourCC as its callers read it,
// at byte 36 of the 56 bytes they reserve.
#include "photo/PhotoLibrary.h"
#include "tests/media/AviFixtures.h"
#include "tests/pixkit/TestPictures.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace pixkit_testing;
using avi_fixtures::Le32;

namespace {

struct Probe {
    int loaded = 0;
    QString fourCC;
    int width = 0;
    int height = 0;
};

Probe ProbeFile(const QString& path) {
    // The caller's view: raw storage of the record's size, the code read at its offset.
    alignas(8) std::array<unsigned char, 56> video;
    alignas(8) std::array<unsigned char, 24> audio;
    video.fill(0xAB);
    Probe probe;
    ZQMediaBasic media;
    probe.loaded = media.Load(LibraryPath(path));
    media.GetInfo(reinterpret_cast<tagZQVIDEOFORMAT*>(video.data()),
                  reinterpret_cast<tagZQWAVEFORMAT*>(audio.data()));
    media.UnLoad();
    char16_t code[10];
    std::memcpy(code, video.data() + 36, sizeof code);
    code[9] = 0;
    probe.fourCC = QString::fromUtf16(code);
    std::memcpy(&probe.width, video.data(), 4);
    std::memcpy(&probe.height, video.data() + 4, 4);
    return probe;
}

QByteArray Chunk(const char* id, const QByteArray& data) {
    return QByteArray(id, 4) + Le32(uint32_t(data.size())) + data;
}

QByteArray MainHeader() {
    QByteArray main(56, '\0');
    main.replace(24, 4, Le32(1)); // streams
    return Chunk("avih", main);
}

// A sound stream's header of `length` bytes.
QByteArray SoundStreamHeader(int length) {
    QByteArray stream(length, '\0');
    stream.replace(0, 4, "auds");
    return Chunk("strh", stream);
}

QByteArray Riff(uint32_t declared, const QByteArray& chunks) {
    return QByteArray("RIFF") + Le32(declared) + "AVI " + chunks;
}

// A stream name's chunk header, claiming `claimed` bytes.
QByteArray Name(uint32_t claimed) {
    return QByteArray("strn") + Le32(claimed);
}

// An AVI header with one sound stream whose name chunk says it is `claimed` bytes long; the
// file holds a few of them.
QByteArray AviWithStreamNameClaiming(uint32_t claimed) {
    const QByteArray strl =
        Chunk("LIST", "strl" + SoundStreamHeader(56) + Name(claimed) + "a name");
    const QByteArray hdrl = Chunk("LIST", "hdrl" + MainHeader() + strl);
    return Riff(uint32_t(4 + hdrl.size()), hdrl);
}

// Files in which a stream name claims 384 MB, 768 MB and 1.1 GB, each more than the one before,
// so that each shows in the peak address space on its own. Each name sits where libavformat's
// AVI reader reads it as a chunk but a walk of the header as a tree of chunks does not look.
struct HiddenName {
    const char* where;
    QByteArray file;
};

std::vector<HiddenName> NamesHiddenFromATreeWalk() {
    std::vector<HiddenName> files;
    // The reader takes a stream header's length as it stands, odd or not, with no padding byte.
    // Read one byte further on, the name's bytes claim 1.5 MB, which the file holds.
    const QByteArray oddStrl = Chunk("LIST", "strl" + SoundStreamHeader(57) + Name(0x18000000) +
                                                 QByteArray(0x180000 + 1 + 16, '\0'));
    const QByteArray oddHdrl = Chunk("LIST", "hdrl" + MainHeader() + oddStrl);
    files.push_back(
        {"after a stream header of odd length", Riff(uint32_t(4 + oddHdrl.size()), oddHdrl)});
    // The reader goes on past the end of the RIFF chunk.
    const QByteArray hdrl = Chunk("LIST", "hdrl" + MainHeader());
    const QByteArray strl =
        Chunk("LIST", "strl" + SoundStreamHeader(56) + Name(0x30000000) + "a name");
    files.push_back(
        {"after the RIFF size the file declares", Riff(uint32_t(4 + hdrl.size()), hdrl + strl)});
    // A list that ends 4 bytes after its last chunk: the reader reads a chunk there, from those 4
    // bytes and the 4 after the list.
    const QByteArray streams =
        "hdrl" + MainHeader() + Chunk("LIST", "strl" + SoundStreamHeader(56));
    const QByteArray shortList = "LIST" + Le32(uint32_t(streams.size() + 4)) + streams + "strn";
    const QByteArray afterList = Le32(0x48000000) + Le32(0);
    files.push_back({"in the last bytes of a list",
                     Riff(uint32_t(4 + shortList.size() + 8), shortList + afterList)});
    return files;
}

QByteArray Atom(const char* type, const QByteArray& body) {
    const uint32_t size = uint32_t(8 + body.size());
    const char big[4] = {char(size >> 24), char(size >> 16), char(size >> 8), char(size)};
    return QByteArray(big, 4) + QByteArray(type, 4) + body;
}

// A QuickTime movie of a few dozen bytes whose key frame table claims 0x18000000 entries, which
// libavformat's MOV reader allocates (1.5 GB) before it reads the table.
QByteArray MovieWithKeyFrameTableClaiming1Point5GB() {
    const QByteArray stss =
        Atom("stss", QByteArray("\0\0\0\0\x18\0\0\0", 8) + QByteArray(16, '\0'));
    const QByteArray trak = Atom("trak", Atom("mdia", Atom("minf", Atom("stbl", stss))));
    return Atom("ftyp", QByteArray("isom\0\0\0\0isom", 12)) + Atom("moov", trak);
}

// The most address space the process has held so far, in bytes.
qint64 PeakAddressSpace() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("VmPeak:\\s*(\\d+) kB")).match(status.readAll());
    return match.hasMatch() ? match.captured(1).toLongLong() * 1024 : -1;
}

// A short AVI with a sound stream only, made by ffmpeg.
bool WriteSoundAvi(const QString& path) {
    return testing_support::RunProgram("ffmpeg",
                                       {"-v", "error", "-y", "-f", "lavfi", "-i",
                                        "sine=duration=0.2", "-c:a", "pcm_s16le", path}) == 0;
}

} // namespace

TEST(MediaProbeTest, TheVideoStreamsCodecTagIsReadAsText) {
    QTemporaryDir dir;
    struct Case {
        const char* fourCC;
        QStringList encoder;
    };
    const Case cases[] = {
        {"DX50", {"-c:v", "mpeg4", "-vtag", "DX50"}},
        {"XVID", {"-c:v", "mpeg4", "-vtag", "XVID"}},
        {"cvid", {"-c:v", "cinepak"}},
        {"MJPG", {"-c:v", "mjpeg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fourCC);
        const QString path = dir.filePath(QString(c.fourCC) + ".avi");
        ASSERT_TRUE(WriteAvi(path, c.encoder));
        const Probe probe = ProbeFile(path);
        EXPECT_NE(probe.loaded, 0);
        EXPECT_EQ(probe.fourCC, QString(c.fourCC));
        EXPECT_EQ(probe.width, 160);
        EXPECT_EQ(probe.height, 120);
    }
}

TEST(MediaProbeTest, NoVideoStreamOrNoFileGivesAnEmptyCode) {
    QTemporaryDir dir;
    const QString d = dir.path() + '/';
    ASSERT_TRUE(WriteSoundAvi(d + "sound.avi"));
    testing_support::WriteFile(d + "empty.avi", {});
    QByteArray junk(256 * 1024, '\0');
    for (qsizetype i = 0; i < junk.size(); ++i)
        junk[i] = static_cast<char>((i * 7919 + 13) % 251);
    testing_support::WriteFile(d + "junk.avi", junk);
    testing_support::WriteFile(d + "playlist.avi",
                               "#EXTM3U\n#EXTINF:1,\nhttp://127.0.0.1:9/x.ts\n");
    ASSERT_TRUE(QDir().mkdir(d + "folder.avi"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(d + "pipe.avi").constData(), 0600), 0);

    EXPECT_NE(ProbeFile(d + "sound.avi").loaded, 0);
    for (const char* name : {"sound.avi", "empty.avi", "junk.avi", "playlist.avi", "folder.avi",
                             "pipe.avi", "missing.avi"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ProbeFile(d + name).fourCC, QString());
    }
    for (const char* name : {"empty.avi", "playlist.avi", "folder.avi", "pipe.avi", "missing.avi"})
        EXPECT_EQ(ProbeFile(d + name).loaded, 0) << name;
}

TEST(MediaProbeTest, AProbeObjectCanBeReusedAndReadsNothingOnceUnloaded) {
    QTemporaryDir dir;
    const QString first = dir.filePath("first.avi");
    const QString second = dir.filePath("second.avi");
    ASSERT_TRUE(WriteAvi(first, {"-c:v", "mjpeg"}));
    ASSERT_TRUE(WriteAvi(second, {"-c:v", "cinepak"}));
    ZQMediaBasic media;
    tagZQVIDEOFORMAT video{};
    tagZQWAVEFORMAT audio{};
    ASSERT_NE(media.Load(LibraryPath(first)), 0);
    ASSERT_NE(media.Load(LibraryPath(second)), 0);
    EXPECT_NE(media.GetInfo(&video, &audio), 0);
    EXPECT_EQ(QString::fromUtf16(video.szFourCC), "cvid");
    media.UnLoad();
    EXPECT_EQ(media.GetInfo(&video, &audio), 0);
    EXPECT_EQ(QString::fromUtf16(video.szFourCC), QString());
    EXPECT_EQ(video.llDuration, -1);
}

// libavformat allocates what a header chunk claims before it reads the chunk: a file of a few
// hundred bytes that claims 1.5 GB is refused before libavformat sees it, and the probe of a
// sound stream with a name of its true length still works.
TEST(MediaProbeTest, AHeaderChunkThatClaimsMoreThanTheFileHoldsIsRefusedUnread) {
    QTemporaryDir dir;
    const QString sound = dir.filePath("sound.avi");
    ASSERT_TRUE(WriteSoundAvi(sound));
    const QString inflated = dir.filePath("inflated-junk.avi");
    ASSERT_TRUE(QFile::copy(sound, inflated));
    const qint64 junk = avi_fixtures::FindChunk(inflated, "JUNK");
    ASSERT_GT(junk, 0);
    ASSERT_TRUE(avi_fixtures::PatchFile(inflated, junk + 4, Le32(0x60000000)));
    testing_support::WriteFile(dir.filePath("long-name.avi"),
                               AviWithStreamNameClaiming(0x60000000));

    const qint64 before = PeakAddressSpace();
    ASSERT_GT(before, 0);
    EXPECT_EQ(ProbeFile(dir.filePath("long-name.avi")).loaded, 0);
    EXPECT_LT(PeakAddressSpace() - before, qint64(256) << 20);
    EXPECT_EQ(ProbeFile(inflated).loaded, 0);
    EXPECT_NE(ProbeFile(sound).loaded, 0);
}

// The videos asked about are AVI files; a file of another container under that name is not read,
// so a movie table that claims gigabytes is never allocated, and MP4 and Matroska files that
// FFmpeg writes give an empty code.
TEST(MediaProbeTest, AFileOfAnotherContainerIsNotRead) {
    QTemporaryDir dir;
    const QString d = dir.path() + '/';
    testing_support::WriteFile(d + "movie.avi", MovieWithKeyFrameTableClaiming1Point5GB());
    for (const char* format : {"mp4", "matroska"})
        ASSERT_EQ(
            testing_support::RunProgram("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                                   "testsrc=size=160x120:duration=0.2", "-c:v",
                                                   "mpeg4", "-f", format, d + format + ".avi"}),
            0);

    const qint64 before = PeakAddressSpace();
    ASSERT_GT(before, 0);
    EXPECT_EQ(ProbeFile(d + "movie.avi").loaded, 0);
    EXPECT_LT(PeakAddressSpace() - before, qint64(256) << 20);
    for (const char* name : {"mp4.avi", "matroska.avi"}) {
        SCOPED_TRACE(name);
        const Probe probe = ProbeFile(d + name);
        EXPECT_EQ(probe.loaded, 0);
        EXPECT_EQ(probe.fourCC, QString());
    }
}

// libavformat's AVI reader walks the header chunk after chunk, past the RIFF end, through the
// last bytes of a list, and with the lengths it gives each kind of chunk; a name that claims
// hundreds of megabytes wherever it reads one is refused before it allocates that, and a file
// that holds what its chunks claim still loads.
TEST(MediaProbeTest, AChunkThatClaimsMoreThanTheFileHoldsIsFoundWhereTheReaderReadsIt) {
    QTemporaryDir dir;
    for (const HiddenName& hidden : NamesHiddenFromATreeWalk()) {
        SCOPED_TRACE(hidden.where);
        const QString path = dir.filePath("hidden.avi");
        testing_support::WriteFile(path, hidden.file);
        const qint64 before = PeakAddressSpace();
        ASSERT_GT(before, 0);
        EXPECT_EQ(ProbeFile(path).loaded, 0);
        EXPECT_LT(PeakAddressSpace() - before, qint64(256) << 20);
    }
    const QString sound = dir.filePath("sound.avi");
    ASSERT_TRUE(WriteSoundAvi(sound));
    EXPECT_NE(ProbeFile(sound).loaded, 0);
}
