/*
 * Makes short test clips from ffmpeg's synthetic sources and measures movie files by running
 * ffmpeg or ffprobe and working on the bytes they print. Files on disk carry the state from one
 * helper to the next: a clip is made, its track matrix may be rewritten in place, Compress sends
 * it through the worker, and the result is measured. FlashTime and BeepTime find the kind of marks
 * MakeFlashClip draws, so picture and sound can be compared on one time scale. The measuring
 * helpers do not look at the tools' exit codes and judge by the output alone.
 */
#include "tests/video/MovieFixture.h"

#include "tests/support/TestSupport.h"

#include <QFile>
#include <QList>
#include <cmath>

QByteArray Probe(const QString& path, const QString& entries) {
    QByteArray out;
    testing_support::RunProgram(
        "ffprobe",
        {"-v", "error", "-show_entries", entries, "-of", "default=noprint_wrappers=1", path}, &out);
    return out;
}

// The path reaches the shell as $1 (the second "sh" is $0), so spaces or quotes in it are not
// parsed as shell text. FFmpeg reports on stderr, which 2>&1 joins to the captured output.
QByteArray PlayBack(const QString& path) {
    QByteArray said;
    testing_support::RunProgram(
        "sh", {"-c", "ffmpeg -nostdin -v warning -i \"$1\" -f null - 2>&1", "sh", path}, &said);
    return said;
}

// The scale options override whatever matrix and range the file declares. Rows come unpadded,
// three bytes a pixel: in a picture 160 wide, pixel (10, 2) starts at byte 3 * (2 * 160 + 10) =
// 990.
QByteArray FirstFrameRgb(const QString& copy) {
    QByteArray rgb;
    testing_support::RunProgram("ffmpeg",
                                {"-v", "error", "-i", copy, "-frames:v", "1", "-vf",
                                 "scale=in_color_matrix=bt709:in_range=tv", "-f", "rawvideo",
                                 "-pix_fmt", "rgb24", "-"},
                                &rgb);
    return rgb;
}

QString MakeMovie(const QString& path, const QStringList& codecs, const QString& size, int rate,
                  double seconds, const QString& pixelFormat) {
    QStringList args{
        "-v",
        "error",
        "-y",
        "-f",
        "lavfi",
        "-i",
        QString("color=c=white:size=%1:rate=%2:duration=%3,format=%4,"
                "drawbox=x=0:y=ih/2:w=iw:h=ih/2:color=black:t=fill,noise=alls=8:allf=t")
            .arg(size)
            .arg(rate)
            .arg(seconds)
            .arg(pixelFormat),
        "-f",
        "lavfi",
        "-i",
        QString("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds)};
    args << codecs << path;
    testing_support::RunProgram("ffmpeg", args);
    return path;
}

bool TurnFirstTrack(const QString& path, int degrees) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    const qsizetype tkhd = bytes.indexOf("tkhd");
    // Only version 0 of the box is handled; version 1 has 64-bit times, which would move the
    // matrix.
    if (tkhd < 0 || bytes[tkhd + 4] != 0)
        return false;
    // Skips the type, version with flags, five 32-bit fields, 8 reserved bytes, and 8 bytes of
    // layer, group, volume and padding: the matrix starts 44 bytes after the "t" of "tkhd".
    const qsizetype matrix = tkhd + 4 + 4 + 4 * 5 + 8 + 8;
    const int32_t one = 1 << 16;
    // A point goes to (a*x + c*y, b*x + d*y) with y pointing down. For 90 degrees, (1, 0) goes to
    // (0, 1): right becomes down, a clockwise turn. Any angle other than 90, 180 or 270 writes the
    // identity.
    int32_t a = one, b = 0, c = 0, d = one;
    if (degrees == 90)
        a = 0, b = one, c = -one, d = 0;
    else if (degrees == 180)
        a = -one, d = -one;
    else if (degrees == 270)
        a = 0, b = -one, c = one, d = 0;
    // The last column is 2.30 fixed point, the others 16.16, so 1 << 30 is 1.0 there.
    const int32_t values[9] = {a, b, 0, c, d, 0, 0, 0, 1 << 30};
    for (int i = 0; i < 9; ++i)
        for (int k = 0; k < 4; ++k)
            bytes[matrix + 4 * i + k] = char(uint32_t(values[i]) >> (24 - 8 * k));
    // Reading left the position at the end; without the seek a second copy would be appended. The
    // length is unchanged, so every offset in the file stays valid.
    file.seek(0);
    return file.write(bytes) == bytes.size();
}

Halves FirstFrameHalves(const QString& path, int width, int height) {
    QByteArray gray;
    testing_support::RunProgram(
        "ffmpeg",
        {"-v", "error", "-i", path, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", "-"},
        &gray);
    Halves h;
    // Output of any other size, such as a frame with its sides swapped by a turn, leaves all four
    // means at 0.
    if (gray.size() != qsizetype(width) * height)
        return h;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double v = uint8_t(gray[qsizetype(y) * width + x]);
            (x < width / 2 ? h.left : h.right) += v;
            (y < height / 2 ? h.top : h.bottom) += v;
        }
    // Each pixel counts once in left or right and once in top or bottom, so a 160x120 frame has
    // 9600 in each half.
    const double half = double(width) * height / 2;
    h.left /= half, h.right /= half, h.top /= half, h.bottom /= half;
    return h;
}

bool MovieWorkerTest::Compress(const QString& source, const QString& target) {
    m_pWorker->SetSourceFile(source);
    m_pWorker->SetTargetFile(target);
    if (m_pWorker->StartCompression() != 1) {
        ADD_FAILURE() << "not started";
        return false;
    }
    // WaitForEnd also returns after an abort; only a completed count one higher tells success from
    // that.
    const int complete = m_parent.nComplete;
    return WaitForEnd() && m_parent.nComplete == complete + 1;
}

static double Seconds(const QByteArray& probed) {
    // "start_time=0.5" gives 0.5. Without a "=", at is -1 and the whole text is converted, so
    // empty output gives 0.
    const qsizetype at = probed.indexOf('=');
    return probed.mid(at + 1).trimmed().toDouble();
}

// The start of the file's first stream of the kind ("v" or "a"), in seconds.
double StreamStart(const QString& path, const char* kind) {
    QByteArray out;
    testing_support::RunProgram("ffprobe",
                                {"-v", "error", "-select_streams", kind, "-show_entries",
                                 "stream=start_time", "-of", "default=noprint_wrappers=1", path},
                                &out);
    return Seconds(out);
}

// When the one bright picture of an otherwise dark video shows, in seconds; none when no
// picture is bright or more than one is.
std::optional<double> FlashTime(const QString& path, int width, int height) {
    QByteArray times;
    testing_support::RunProgram("ffprobe",
                                {"-v", "error", "-select_streams", "v", "-show_entries",
                                 "frame=pts_time", "-of", "csv=p=0", path},
                                &times);
    QByteArray gray;
    // Passthrough keeps ffmpeg from repeating or dropping pictures to even out the rate, so
    // picture i belongs to time i.
    testing_support::RunProgram("ffmpeg",
                                {"-v", "error", "-i", path, "-map", "0:v", "-fps_mode",
                                 "passthrough", "-f", "rawvideo", "-pix_fmt", "gray", "-"},
                                &gray);
    // One time a frame; a frame with side data (the encoder's settings) adds a line of its own.
    QList<QByteArray> pts;
    for (const QByteArray& line : times.split('\n'))
        if (!line.split(',').value(0).trimmed().isEmpty())
            pts.push_back(line.split(',').value(0).trimmed());
    const qsizetype frameBytes = qsizetype(width) * height;
    // Unequal counts would pair pictures with the wrong times, so no answer is given.
    if (gray.size() != frameBytes * pts.size())
        return std::nullopt;
    std::optional<double> flash;
    for (qsizetype i = 0; i < pts.size(); ++i) {
        double sum = 0;
        for (qsizetype p = 0; p < frameBytes; ++p)
            sum += uint8_t(gray[i * frameBytes + p]);
        if (sum / double(frameBytes) > 128) {
            if (flash)
                return std::nullopt;
            flash = pts[i].toDouble();
        }
    }
    return flash;
}

// When the sound, silent until then, first rises, in seconds.
std::optional<double> BeepTime(const QString& path) {
    constexpr int kRate = 48000;
    QByteArray pcm;
    testing_support::RunProgram("ffmpeg",
                                {"-v", "error", "-i", path, "-map", "0:a", "-f", "s16le", "-ac",
                                 "1", "-ar", QString::number(kRate), "-"},
                                &pcm);
    // The bytes are read as the host's own integers, which fits s16le on a little-endian machine.
    const auto* samples = reinterpret_cast<const int16_t*>(pcm.constData());
    for (qsizetype i = 0; i < pcm.size() / 2; ++i)
        if (std::abs(samples[i]) > 4000)
            return StreamStart(path, "a") + double(i) / kRate;
    return std::nullopt;
}

bool MakeFlashClip(const QString& path, int rate, double seconds, int flashFrame, double beepAt,
                   const QStringList& codecs) {
    // Frames count from 0, so frame 15 at rate 30 is white at 0.5 s. The volume filter mutes only
    // while t is below beepAt and then lets the tone through.
    QStringList args{"-v",
                     "error",
                     "-y",
                     "-f",
                     "lavfi",
                     "-i",
                     QString("color=c=black:size=160x120:rate=%1:duration=%2,"
                             "drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='eq(n,%3)'")
                         .arg(rate)
                         .arg(seconds)
                         .arg(flashFrame),
                     "-f",
                     "lavfi",
                     "-i",
                     QString("sine=frequency=1000:sample_rate=48000:duration=%1,"
                             "volume=volume=0:enable='lt(t,%2)'")
                         .arg(seconds)
                         .arg(beepAt)};
    args << codecs << path;
    return testing_support::RunProgram("ffmpeg", args) == 0;
}
