#include "platform/media/MovieSplitter.h"

#include "platform/base/Diagnostics.h"
#include "platform/media/FileSource.h"
#include "platform/media/MediaLimits.h"
#include "platform/media/MovieBoxes.h"

extern "C" {
#include <libavutil/display.h>
}

#include <cmath>

namespace platform::media {

namespace {

// Degrees the frames are turned clockwise for display, by the stream's display matrix (phones
// film sideways and say so there), to the nearest quarter turn.
int RotationOf(const AVStream& stream) {
    const auto* matrix = reinterpret_cast<const int32_t*>(
        av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    if (!matrix)
        return 0;
    const double counterClockwise = av_display_rotation_get(matrix);
    if (std::isnan(counterClockwise))
        return 0;
    const int quarters = static_cast<int>(std::lround(-counterClockwise / 90.0));
    return ((quarters % 4) + 4) % 4 * 90;
}

// A stream not offered is listed as neither picture nor sound.
MediaType TypeOfStream(const AVStream& stream, const AVFormatContext& format, bool offered) {
    MediaType type = CompressedStreamType(stream, format);
    if (!offered)
        type.majortype = MajorType::Unknown;
    if (stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
        type.video.rotation = RotationOf(stream);
    return type;
}

// A stream within the limits; before its parameters are complete a size not yet known may
// pass, as the decoders that complete them are bounded too.
bool StreamIsSound(const AVStream& stream, bool bComplete) {
    const AVCodecParameters& par = *stream.codecpar;
    if (par.codec_type == AVMEDIA_TYPE_VIDEO && !bComplete && par.width == 0 && par.height == 0)
        return true;
    return StreamWithinLimits(stream, limits::kMaxMoviePixels, limits::kMaxMoviePixelsPerSecond);
}

} // namespace

MovieSplitter::MovieSplitter()
    : FileSplitter(QStringLiteral("Movie Splitter"), Subtype::MovieFile) {}

std::shared_ptr<FileSplitter> MovieSplitter::MakeSibling() const {
    return std::make_shared<MovieSplitter>();
}

bool MovieSplitter::FileLooksSound() {
    if (StructureFits())
        return true;
    qCInfo(platform::LogMedia) << "movie file refused: its boxes or elements claim more than"
                               << Source()->Length() << "bytes of file hold";
    return false;
}

const char* MovieSplitter::ReaderName() const {
    unsigned char head[12] = {};
    const int got = Source()->Read(0, head, sizeof head);
    return movie::SniffContainer(head, got) == movie::Container::Matroska ? "matroska" : "mov";
}

bool MovieSplitter::StreamsAreSound() {
    AVFormatContext* format = Format();
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (!StreamIsSound(*format->streams[i], false)) {
            qCInfo(platform::LogMedia) << "movie file refused: stream" << i
                                       << "is beyond the limits of frame size, rate or sound";
            return false;
        }
    // The stream parameters that the container leaves out (an MP4's are all in its header).
    // Its decoders take no frame beyond the bound either.
    std::vector<AVDictionary*> options(format->nb_streams, nullptr);
    for (AVDictionary*& entry : options)
        av_dict_set_int(&entry, "max_pixels", limits::kMaxMoviePixels, 0);
    const int rc = avformat_find_stream_info(format, options.data());
    for (AVDictionary*& entry : options)
        av_dict_free(&entry);
    if (rc < 0)
        return false;
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (!StreamIsSound(*format->streams[i], true)) {
            qCInfo(platform::LogMedia) << "movie file refused: stream" << i
                                       << "turned out beyond the limits of frame size or rate";
            return false;
        }
    return true;
}

std::vector<MediaType> MovieSplitter::StreamTypes(AVFormatContext& format) const {
    // One picture stream and one sound stream are offered, the ones a player would choose; the
    // others (a second angle, a cover picture, commentary) are listed as neither.
    const int video = av_find_best_stream(&format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audio = av_find_best_stream(&format, AVMEDIA_TYPE_AUDIO, -1, video, nullptr, 0);
    std::vector<MediaType> types;
    for (unsigned i = 0; i < format.nb_streams; ++i) {
        const AVStream& stream = *format.streams[i];
        const bool picture = (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
        const bool offered = !picture && (int(i) == video || int(i) == audio);
        types.push_back(TypeOfStream(stream, format, offered));
    }
    return types;
}

// libavformat's refusals of a movie file go without a line of their own, as they always have.
bool MovieSplitter::Refuse(const char*) const {
    return false;
}

bool MovieSplitter::StructureFits() const {
    const auto read = [this](int64_t pos, unsigned char* buffer, int count) {
        return Source()->Read(pos, buffer, count);
    };
    unsigned char head[12] = {};
    const int got = Source()->Read(0, head, sizeof head);
    switch (movie::SniffContainer(head, got)) {
    case movie::Container::Iso:
        return movie::IsoBoxesFit(read, Source()->Length(), limits::kMaxMovieBoxes);
    case movie::Container::Matroska:
        return movie::EbmlElementsFit(read, Source()->Length(), limits::kMaxMovieBoxes);
    case movie::Container::None:
        break;
    }
    return false;
}

} // namespace platform::media
