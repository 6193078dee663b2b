// Movie files through the worker, made by ffmpeg at test time and read back by FFmpeg's tools.
#pragma once

#include "tests/video/WorkerFixture.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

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

class MovieWorkerTest : public WorkerTest {
protected:
    void SelectMovieCompressors() {
        ASSERT_EQ(m_pWorker->SelectVideoCompressor("H.264", -1.0), 1);
        ASSERT_EQ(m_pWorker->SelectAudioCompressor("AAC"), 1);
    }
    // Compresses source into target; answers whether the worker reported a completed file.
    bool Compress(const QString& source, const QString& target);
};
