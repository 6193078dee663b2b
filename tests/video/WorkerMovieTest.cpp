// Today's movie files through the worker: MP4, MOV, MKV, WebM and 3GP become H.264/AAC MP4
// copies, fitted for mail and upright.
#include "tests/support/TestSupport.h"
#include "tests/video/MovieFixture.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

// The sources differ in both container and codecs, and one has no sound, while the expected copy
// is the same kind of file for all of them.
TEST_F(MovieWorkerTest, EachContainerBecomesAnH264AacMp4WithItsIndexFirst) {
    SelectMovieCompressors();
    const struct {
        const char* name;
        QStringList codecs;
    } cases[] = {
        {"a.mp4", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}},
        {"b.mov", {"-c:v", "mjpeg", "-c:a", "pcm_s16le"}},
        {"c.mkv", {"-c:v", "mpeg4", "-c:a", "libvorbis"}},
        {"d.webm", {"-c:v", "libvpx", "-c:a", "libopus"}},
        {"e.3gp", {"-c:v", "h263", "-s", "176x144", "-c:a", "aac", "-ar", "8000", "-ac", "1"}},
        {"f.m4v", {"-c:v", "libx264", "-preset", "ultrafast", "-an"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = MakeMovie(Path(c.name), c.codecs);
        // A source that could not be made would otherwise show up as a failure of the copy.
        ASSERT_GT(QFileInfo(source).size(), 0);
        const QString copy = Path(QString(c.name) + ".copy.mp4");
        ASSERT_TRUE(Compress(source, copy));
        // FFmpeg's -an leaves the sound out, so the copy of f.m4v must have a video stream only,
        // not an added silent one.
        const bool sound = !c.codecs.contains("-an");
        EXPECT_EQ(Probe(copy, "stream=codec_name"),
                  sound ? "codec_name=h264\ncodec_name=aac\n" : "codec_name=h264\n");
        // FFprobe gives this one list of names for the whole MP4 and MOV family, so it can't tell
        // an MP4 from a MOV.
        EXPECT_EQ(Probe(copy, "format=format_name"), "format_name=mov,mp4,m4a,3gp,3g2,mj2\n");
        const QByteArray width = Probe(copy, "stream=width");
        // The 3GP source is coded at 176x144, one of the few sizes H.263 allows; the others have
        // MakeMovie's usual width of 160. Both are small enough to be copied at their own size.
        EXPECT_TRUE(width.startsWith(
            QString("width=%1").arg(QString(c.name) == "e.3gp" ? 176 : 160).toUtf8()))
            << width.constData();
        EXPECT_EQ(PlayBack(copy), "");
        QFile file(copy);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // With the index (moov) ahead of the media data (mdat), a player can start before it has
        // the whole file.
        EXPECT_LT(bytes.indexOf("moov"), bytes.indexOf("mdat"));
        EXPECT_TRUE(PartialFiles().isEmpty());
    }
}

// Both limits apply at once here: 1920x1080 shrinks by two thirds to 1280x720, and every second
// frame is dropped to get from 60 to 30.
TEST_F(MovieWorkerTest, AFullHdClipAtSixtyFramesIsFittedInto720pAtThirty) {
    SelectMovieCompressors();
    const QString source =
        MakeMovie(Path("big.mp4"), {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"},
                  "1920x1080", 60, 0.5);
    const QString copy = Path("big.copy.mp4");
    ASSERT_TRUE(Compress(source, copy));
    // The last line belongs to the sound stream, which has no width or height and reports its
    // frame rate as 0/0. Text is compared as std::string so that a failure prints readably.
    EXPECT_EQ(Probe(copy, "stream=width,height,avg_frame_rate").toStdString(),
              "width=1280\nheight=720\navg_frame_rate=30/1\navg_frame_rate=0/0\n");
    EXPECT_EQ(PlayBack(copy), "");
}

// The clips are stored with a white top and a dark bottom. Turned by 90 degrees the white lands on
// the right, by 180 at the bottom and by 270 on the left, so each turn gives a different picture
// and a turn the wrong way is caught.
TEST_F(MovieWorkerTest, ATurnedPhoneClipComesOutUpright) {
    SelectMovieCompressors();
    const struct {
        int degrees;
        int width, height;
        bool whiteSide; // the stored white top shows at: false left/top, true right/bottom
    } cases[] = {
        {0, 160, 120, false}, {90, 120, 160, true}, {180, 160, 120, true}, {270, 120, 160, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        const QString source =
            MakeMovie(Path(QString("turned%1.mp4").arg(c.degrees)),
                      {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"});
        // The turn is only noted in the track and the stored picture stays as it was, so the copy
        // comes out upright only if the worker reads the note and turns the pixels.
        ASSERT_TRUE(TurnFirstTrack(source, c.degrees));
        const QString copy = Path(QString("turned%1.copy.mp4").arg(c.degrees));
        ASSERT_TRUE(Compress(source, copy));
        // Quarter turns swap the sides: 160x120 becomes 120x160 at 90 and 270 degrees, and stays
        // as it is at 0 and 180.
        EXPECT_EQ(Probe(copy, "stream=width,height"),
                  QString("width=%1\nheight=%2\n").arg(c.width).arg(c.height).toUtf8());
        // The copy stands upright with no turn of its own left for a player to apply.
        EXPECT_FALSE(Probe(copy, "stream_side_data=rotation").contains("rotation=-"));
        const Halves h = FirstFrameHalves(copy, c.width, c.height);
        // After a quarter turn the stored top lies on a side, so left and right are compared
        // instead of top and bottom. For 270 degrees whiteSide is false, which makes the left half
        // the white one and the right half the dark one.
        const bool sideways = c.degrees == 90 || c.degrees == 270;
        const double white =
            sideways ? (c.whiteSide ? h.right : h.left) : (c.whiteSide ? h.bottom : h.top);
        const double dark =
            sideways ? (c.whiteSide ? h.left : h.right) : (c.whiteSide ? h.top : h.bottom);
        // The limits of 180 and 60 on a scale of 0 to 255 leave room for coding loss, but not for
        // halves that were mixed or swapped.
        EXPECT_GT(white, 180);
        EXPECT_LT(dark, 60);
    }
}

// A 10-bit wide-gamut clip of standard dynamic range becomes an 8-bit copy whose grey stays grey
// and whose red stays red, read with the matrix of HD video.
TEST_F(MovieWorkerTest, ATenBitWideGamutClipBecomesAnEightBitCopyThatKeepsItsColours) {
    SelectMovieCompressors();
    const QString source = Path("hdr.mp4");
    // Two squares of 160x120 side by side give a picture of 320x120, red on the left and grey on
    // the right. The lowest quantiser keeps coding loss in the source from blurring the colour
    // comparison.
    testing_support::RunProgram(
        "ffmpeg",
        {"-v",
         "error",
         "-y",
         "-f",
         "lavfi",
         "-i",
         "color=c=red:size=160x120:rate=30:duration=1[r];color=c=0x808080:size=160x120:rate=30:"
         "duration=1[g];[r][g]hstack",
         "-vf",
         "scale=out_color_matrix=bt2020:out_range=tv,format=yuv420p10le",
         "-c:v",
         "libx264",
         "-preset",
         "ultrafast",
         "-qp",
         "0",
         "-colorspace",
         "bt2020nc",
         "-color_primaries",
         "bt2020",
         "-color_trc",
         "bt2020-10",
         source});
    // The result of the FFmpeg run isn't looked at, so this is where a source that was not made,
    // or not in 10 bits, is noticed.
    ASSERT_EQ(Probe(source, "stream=pix_fmt"), "pix_fmt=yuv420p10le\n");
    const QString copy = Path("hdr.copy.mp4");
    ASSERT_TRUE(Compress(source, copy));
    // High is an 8-bit profile; a copy still in 10 bits would report High 10, which many players
    // can't decode.
    EXPECT_EQ(Probe(copy, "stream=pix_fmt,profile"), "profile=High\npix_fmt=yuv420p\n");
    EXPECT_EQ(PlayBack(copy), "");
    const QByteArray rgb = FirstFrameRgb(copy);
    // Three bytes a pixel, 115200 in all. The lookup below does no range check of its own, so a
    // short frame has to end the test here.
    ASSERT_EQ(rgb.size(), 320 * 120 * 3);
    // Rows are packed without padding: at(80, 60, 1) reads byte (60 * 320 + 80) * 3 + 1 = 57841.
    // The cast to uint8_t matters because char may be signed, and a level of 200 would then read
    // as -56.
    auto at = [&rgb](int x, int y, int channel) {
        return int(uint8_t(rgb[(qsizetype(y) * 320 + x) * 3 + channel]));
    };
    // Read with the wide matrix's numbers as HD video's, the red would carry green (about 14).
    EXPECT_GT(at(80, 60, 0), 240);
    // The point lies in the middle of the red half, away from the seam. The limit of 7 is half of
    // the 14 that the wrong matrix would give.
    EXPECT_LT(at(80, 60, 1), 7);
    EXPECT_LT(at(80, 60, 2), 7);
    // The middle of the grey half. Grey 0x80 is 128 in each channel, so testing all three catches
    // a colour tint as well as a change in brightness.
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_NEAR(at(240, 60, channel), 128, 10) << channel;
}

// Files named like movies that are none, or claim more than they hold, are refused before the
// run or end it as aborted, and leave nothing behind; the worker goes on with the next file.
TEST_F(MovieWorkerTest, BadMovieFilesAreRefusedAndLeaveNothing) {
    SelectMovieCompressors();
    // With faststart the index comes first, so the copy cut to 60 percent below still has its
    // whole index, which then points at samples past the end of the file.
    const QString good = MakeMovie(Path("good.mp4"), {"-c:v", "libx264", "-preset", "ultrafast",
                                                      "-c:a", "aac", "-movflags", "+faststart"});
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // 72 bytes: a file type box, then a movie box whose key frame table counts 400 million.
    const QByteArray crafted = QByteArray::fromHex("0000001066747970"
                                                   "69736f6d00000000"
                                                   "000000386d6f6f76"
                                                   "000000307472616b"
                                                   "000000286d646961"
                                                   "000000206d696e66"
                                                   "000000187374626c"
                                                   "0000001073747373"
                                                   "0000000017d78400");
    // The bytes are typed by hand, and a lost pair would make the box sizes disagree with the file
    // and test something else. At four bytes an entry, a reader that believed the count would ask
    // for about 1.6 GB.
    ASSERT_EQ(crafted.size(), 72);
    const struct {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"empty.mp4", {}},
        {"text.mov", "just some words, no movie\n"},
        {"cut.mp4", bytes.left(bytes.size() * 6 / 10)},
        {"crafted.mp4", crafted},
        {"segment.mkv", QByteArray::fromHex("1a45dfa3801853806701000000ffffffff0000")},
    };
    // The same worker takes all the files in turn, so whatever a bad one left behind would disturb
    // the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::WriteFile(Path(c.name), c.content);
        const QString copy = Path(QString(c.name) + ".copy.mp4");
        m_pWorker->SetSourceFile(Path(c.name));
        m_pWorker->SetTargetFile(copy);
        const int aborted = m_parent.nAborted;
        // Either ending is accepted, as some damage is noticed only once the run reads on. The end
        // is awaited only after a start that answered 1, since a refused one has no run to end.
        if (m_pWorker->StartCompression() == 1) {
            ASSERT_TRUE(WaitForEnd());
            // Counted against the value before the start, because aborts add up over the files.
            EXPECT_EQ(m_parent.nAborted, aborted + 1);
            m_pWorker->StopCompression();
        }
        EXPECT_FALSE(QFileInfo::exists(copy));
        EXPECT_TRUE(PartialFiles().isEmpty());
    }
    // After all the bad files the same worker must still make a good copy, which shows that no
    // refusal or abort left it stuck.
    const QString copy = Path("good.copy.mp4");
    ASSERT_TRUE(Compress(good, copy));
    EXPECT_EQ(PlayBack(copy), "");
}

// HDR clips (PQ as HDR10 phones film, HLG as others do) give copies whose white is white, whose
// grey stays grey and whose red stays red on an ordinary screen, not grey and flat.
TEST_F(MovieWorkerTest, HdrClipsBecomeCopiesThatLookRightOnAnOrdinaryScreen) {
    SelectMovieCompressors();
    // FFmpeg's names for the two transfer curves: smpte2084 is PQ and arib-std-b67 is HLG. The
    // same name goes into the conversion and the stream's tag, so the pixels and their label
    // agree.
    for (const char* transfer : {"smpte2084", "arib-std-b67"}) {
        SCOPED_TRACE(transfer);
        const QString source = Path(QString("%1.mp4").arg(transfer));
        // White, mid-grey and red of standard video, coded as HDR video codes them.
        testing_support::RunProgram(
            "ffmpeg", {"-v",
                       "error",
                       "-y",
                       "-f",
                       "lavfi",
                       "-i",
                       QString("color=c=white:size=96x64:rate=30:duration=0.5[w];"
                               "color=c=0x808080:size=96x64:rate=30:duration=0.5[g];"
                               "color=c=red:size=96x64:rate=30:duration=0.5[r];[w][g][r]hstack=3,"
                               "format=gbrpf32le,zscale=tin=bt709:pin=bt709:min=gbr:t=%1:p=bt2020:"
                               "m=bt2020nc:npl=203:r=tv,format=yuv420p10le")
                           .arg(transfer),
                       "-c:v",
                       "libx265",
                       "-x265-params",
                       "log-level=error",
                       "-crf",
                       "4",
                       "-color_trc",
                       transfer,
                       "-color_primaries",
                       "bt2020",
                       "-colorspace",
                       "bt2020nc",
                       source});
        // Stops here if the source was not made or lost its transfer tag; without the tag the clip
        // would not be marked as HDR and the test would prove nothing.
        ASSERT_EQ(Probe(source, "stream=color_transfer"),
                  QString("color_transfer=%1\n").arg(transfer).toUtf8());
        const QString copy = Path(QString("%1.copy.mp4").arg(transfer));
        ASSERT_TRUE(Compress(source, copy));
        EXPECT_EQ(Probe(copy, "stream=pix_fmt"), "pix_fmt=yuv420p\n");
        EXPECT_EQ(PlayBack(copy), "");
        const QByteArray rgb = FirstFrameRgb(copy);
        // Three tiles of 96x64 side by side make a frame of 288x64, with three bytes a pixel.
        ASSERT_EQ(rgb.size(), 288 * 64 * 3);
        // Reads along row 32, the middle of the 64 rows, so only the column and the channel vary.
        auto at = [&rgb](int x, int channel) {
            return int(uint8_t(rgb[(qsizetype(32) * 288 + x) * 3 + channel]));
        };
        // Columns 48, 144 and 240 are the middles of the white, grey and red tiles. White must
        // reach 230 in each channel, and grey must stay within 12 of 128, so a flat, greyish
        // picture fails on the white.
        for (int channel = 0; channel < 3; ++channel) {
            EXPECT_GE(at(48, channel), 230) << channel;
            EXPECT_NEAR(at(144, channel), 128, 12) << channel;
        }
        // Red must be strong in its own channel and nearly absent from the other two; wide-gamut
        // values shown without conversion would look paler.
        EXPECT_GE(at(240, 0), 225);
        EXPECT_LE(at(240, 1), 20);
        EXPECT_LE(at(240, 2), 20);
    }
}
