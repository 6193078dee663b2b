#include "tests/media/AviFixtures.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <thread>

namespace avi_fixtures {

bool MakeClip(const QString& path, const ClipSpec& shape) {
    const QString seconds = QString::number(shape.seconds);
    QStringList args = {"-hide_banner", "-loglevel", "error", "-y"};
    for (int i = 0; i < shape.videoStreams; ++i)
        args << "-f"
             << "lavfi"
             << "-i"
             << QStringLiteral("testsrc2=size=160x120:rate=%1:duration=%2")
                    .arg(shape.fps)
                    .arg(seconds);
    if (shape.bAudio)
        args << "-f"
             << "lavfi"
             << "-i"
             << QStringLiteral("sine=frequency=440:sample_rate=22050:duration=%1").arg(seconds);
    const int inputs = shape.videoStreams + (shape.bAudio ? 1 : 0);
    // Without -map, ffmpeg picks a single stream of each kind and drops a second video input. Two
    // video streams with sound are inputs 0, 1 and 2, so the sound comes last in the file.
    for (int i = 0; i < inputs; ++i)
        args << "-map" << QString::number(i);
    if (shape.videoStreams)
        args << "-c:v"
             << "mjpeg"
             << "-q:v"
             << "5";
    if (shape.bAudio)
        args << "-c:a"
             << "pcm_s16le"
             << "-ac"
             << "2";
    args << path;
    return testing_support::RunProgram("ffmpeg", args) == 0 && QFile::exists(path);
}

QList<QJsonObject> Probe::Streams(const QString& type) const {
    QList<QJsonObject> matching;
    for (const QJsonObject& s : streams)
        if (s.value("codec_type").toString() == type)
            matching.append(s);
    return matching;
}

Probe ProbeFile(const QString& path) {
    QByteArray output;
    Probe probe;
    if (testing_support::RunProgram(
            "ffprobe", {"-v", "error", "-show_streams", "-show_format", "-of", "json", path},
            &output) != 0)
        return probe;
    const QJsonObject root = QJsonDocument::fromJson(output).object();
    for (const QJsonValue& s : root.value("streams").toArray())
        probe.streams.append(s.toObject());
    bool ok = false;
    // ffprobe gives the duration as text; a missing one reads as "", which fails to convert and
    // becomes -1.
    const double duration =
        root.value("format").toObject().value("duration").toString().toDouble(&ok);
    probe.duration = ok ? duration : -1;
    probe.bOk = true;
    return probe;
}

QByteArray AudioMd5(const QString& path) {
    QByteArray output;
    if (testing_support::RunProgram(
            "ffmpeg",
            {"-hide_banner", "-loglevel", "error", "-i", path, "-map", "0:a:0", "-f", "md5", "-"},
            &output) != 0)
        return {};
    return output.trimmed();
}

bool PatchFile(const QString& path, qint64 offset, const QByteArray& bytes) {
    QFile file(path);
    // ReadWrite keeps the rest of the file, where WriteOnly alone would truncate it.
    if (!file.open(QIODevice::ReadWrite) || !file.seek(offset))
        return false;
    return file.write(bytes) == bytes.size();
}

QByteArray Le32(quint32 value) {
    QByteArray bytes(4, '\0');
    // Lowest byte first: 0x0102 becomes 02 01 00 00.
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((value >> (8 * i)) & 0xff);
    return bytes;
}

qint64 FindChunk(const QString& path, const QByteArray& fourcc) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // Only the first 64 KiB are searched, so a code further on also gives -1.
    return file.read(64 * 1024).indexOf(fourcc);
}

int ThreadCount() {
    // The thread sanitizer's runtime starts a helper thread at the first thread creation; have
    // it started before anything is counted.
    static const bool settled = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)settled;
    return int(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

QString VideoCodecTag(const QString& path) {
    // value(0) of an empty list is an empty object, which gives "" here.
    return ProbeFile(path).Streams("video").value(0).value("codec_tag_string").toString();
}

QList<CraftedClip> MakeCraftedClips(const QString& dir) {
    // avih: dwWidth at 40 + 8, dwHeight at 44 + 8 from "avih". strh (video): dwScale at 28,
    // dwRate at 32 from "strh" + 8. strf (video): biWidth at 12, biHeight at 16 from "strf".
    // strf (audio): nSamplesPerSec at 12 from "strf". LIST INFO: its size at 4 from "LIST".
    struct Edit {
        const char* chunk;
        int offset;
        QByteArray bytes;
    };
    struct Recipe {
        const char* what;
        ClipSpec shape;
        QList<Edit> edits;
    };
    const QByteArray k8192 = Le32(8192);
    const Recipe recipes[] = {
        {"8192x8192 frames",
         {.videoStreams = 1, .bAudio = false},
         {{"avih", 40, k8192}, {"avih", 44, k8192}, {"strf", 12, k8192}, {"strf", 16, k8192}}},
        // Few pixels, but a side beyond what any mail video has, in the stream's own format
        // (the main header says 160x120).
        {"frames 8192 wide and 8 high",
         {.videoStreams = 1, .bAudio = false},
         {{"strf", 12, k8192}, {"strf", 16, Le32(8)}}},
        {"frames 8 wide and 8192 high",
         {.videoStreams = 1, .bAudio = false},
         {{"strf", 12, Le32(8)}, {"strf", 16, k8192}}},
        {"a million frames a second",
         {.videoStreams = 1, .bAudio = false},
         {{"strh", 28, Le32(1)}, {"strh", 32, Le32(1000000)}}},
        {"audio at 1 Hz", {.videoStreams = 0, .bAudio = true}, {{"strf", 12, Le32(1)}}},
        // The list and the entry in it (the writing program's name) both claim 2 GB: a reader
        // that believes them sets aside and clears that much before it reads the entry.
        {"info list of 2 GB",
         {.videoStreams = 1, .bAudio = false},
         {{"INFO", -4, Le32(0x80000000)}, {"ISFT", 4, Le32(0x7FFF0000)}}},
    };
    QList<CraftedClip> clips;
    for (const Recipe& recipe : recipes) {
        const QString path =
            dir + '/' + QString::fromLatin1(recipe.what).replace(' ', '-') + QStringLiteral(".avi");
        if (!MakeClip(path, recipe.shape))
            return {};
        for (const Edit& edit : recipe.edits) {
            const qint64 at = FindChunk(path, edit.chunk);
            if (at <= 0 || !PatchFile(path, at + edit.offset, edit.bytes))
                return {};
        }
        clips.append({recipe.what, path});
    }
    return clips;
}

} // namespace avi_fixtures
