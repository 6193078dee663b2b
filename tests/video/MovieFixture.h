// Movie files through the worker, made by ffmpeg at test time and read back by FFmpeg's tools.
#pragma once

#include "tests/video/WorkerFixture.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// ffprobe's answer on these entries, one "key=value" a line.
QByteArray Probe(const QString& path, const QString& entries);

// Plays the file through FFmpeg's decoders; answers what FFmpeg said (empty: not a word).
QByteArray PlayBack(const QString& path);

// The copy's first frame as RGB24, its numbers read as HD video's.
QByteArray FirstFrameRgb(const QString& copy);

// A clip whose stored top half is white and bottom half dark, with a tone; drawn in the pixel
// format given (4:2:0 has even sides only: an odd size is taken down to even in it).
QString MakeMovie(const QString& path, const QStringList& codecs, const QString& size = "160x120",
                  int rate = 30, double seconds = 1.0, const QString& pixelFormat = "yuv420p");

// Writes a display matrix that turns the first track's frames by degrees clockwise.
bool TurnFirstTrack(const QString& path, int degrees);

// Mean brightness of the left, right, top and bottom halves of the copy's first frame.
struct Halves {
    double left = 0, right = 0, top = 0, bottom = 0;
};
Halves FirstFrameHalves(const QString& path, int width, int height);

// The start of the file's first stream of the kind ("v" or "a"), in seconds.
double StreamStart(const QString& path, const char* kind);

// When the one bright picture of an otherwise dark video shows, in seconds; none when no
// picture is bright or more than one is.
std::optional<double> FlashTime(const QString& path, int width, int height);

// When the sound, silent until then, first rises, in seconds.
std::optional<double> BeepTime(const QString& path);

// A dark 160x120 clip with one white frame (flashFrame) and a tone that starts at beepAt
// seconds, coded with the codecs given; false when ffmpeg could not make it.
bool MakeFlashClip(const QString& path, int rate, double seconds, int flashFrame, double beepAt,
                   const QStringList& codecs);

class MovieWorkerTest : public WorkerTest {
protected:
    void SelectMovieCompressors() {
        ASSERT_EQ(m_pWorker->SelectVideoCompressor("H.264", -1.0), 1);
        ASSERT_EQ(m_pWorker->SelectAudioCompressor("AAC"), 1);
    }
    // Compresses source into target; answers whether the worker reported a completed file.
    bool Compress(const QString& source, const QString& target);
};
