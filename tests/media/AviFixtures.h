// AVI clips made with the ffmpeg command line at test time, and what ffprobe says of a file.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace avi_fixtures {

struct ClipSpec {
    int videoStreams = 1; // MJPEG, 160x120
    bool bAudio = true;   // PCM s16le, 22050 Hz stereo
    double seconds = 1.0;
    int fps = 10;
};

// Writes the clip; false when ffmpeg failed.
bool MakeClip(const QString& path, const ClipSpec& shape = {});

// ffprobe's view of a file: its streams, and the format's duration in seconds (-1 when none).
struct Probe {
    bool bOk = false;
    QList<QJsonObject> streams;
    double duration = -1;
    QList<QJsonObject> Streams(const QString& type) const;
};
Probe ProbeFile(const QString& path);
// The codec tag of a file's first video stream, as ffprobe names it ("cvid"); "" when none.
QString VideoCodecTag(const QString& path);

// The MD5 of the decoded samples of a file's first audio stream ("" on failure).
QByteArray AudioMd5(const QString& path);

// Overwrites bytes of a file at an offset.
bool PatchFile(const QString& path, qint64 offset, const QByteArray& bytes);
QByteArray Le32(quint32 value);
// The offset of the first occurrence of a four-character code in the file, -1 when none.
qint64 FindChunk(const QString& path, const QByteArray& fourcc);

// Clips whose headers ask for absurd work, each made from a clip of the given kind and patched:
// frames of 8192x8192, 8192x8 and 8x8192, a million frames a second, sound at 1 Hz, an INFO
// list of 2 GB. The AVI splitter refuses every one. Empty when one could not be made.
struct CraftedClip {
    const char* what;
    QString path;
};
QList<CraftedClip> MakeCraftedClips(const QString& dir);

// Threads of this process (entries of /proc/self/task).
int ThreadCount();

} // namespace avi_fixtures
