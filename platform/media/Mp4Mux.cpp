#include "platform/media/Mp4Mux.h"

#include "platform/media/FileWriter.h"

#include <new>

namespace platform::media {

Mp4Mux::Mp4Mux()
    : FileMux(QStringLiteral("MP4 Mux"), QStringLiteral("MP4 Out"), Subtype::MovieFile, "mp4") {}

bool Mp4Mux::CanHold(const MediaType& type) const {
    return type.codec == (type.majortype == MajorType::Video ? AV_CODEC_ID_H264 : AV_CODEC_ID_AAC);
}

namespace {

// Where the read-back pass reads: the File Writer and its position.
struct ReadBack {
    const FileWriter* writer;
    int64_t pos;
};

int ReadBackBytes(void* opaque, uint8_t* data, int size) {
    auto* back = static_cast<ReadBack*>(opaque);
    const int n = back->writer->ReadBack(back->pos, data, size);
    if (n < 0)
        return AVERROR(EIO);
    if (n == 0)
        return AVERROR_EOF;
    back->pos += n;
    return n;
}

int64_t SeekReadBack(void* opaque, int64_t offset, int whence) {
    auto* back = static_cast<ReadBack*>(opaque);
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return back->writer->WrittenSize();
    case SEEK_SET:
        break;
    case SEEK_CUR:
        offset += back->pos;
        break;
    case SEEK_END:
        offset += back->writer->WrittenSize();
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (offset < 0)
        return AVERROR(EINVAL);
    back->pos = offset;
    return offset;
}

} // namespace

// The muxer moves its index to the front at the end by reading back what it wrote, through a
// second byte stream it opens by the output's name; here that stream reads the File Writer's
// file.
int Mp4Mux::OpenReadBack(AVFormatContext* context, AVIOContext** pb, const char*, int flags,
                         AVDictionary**) {
    auto* self = static_cast<Mp4Mux*>(context->opaque);
    if (!self || !self->Writer() || (flags & AVIO_FLAG_WRITE))
        return AVERROR(EINVAL);
    constexpr int kBufferSize = 64 * 1024;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    auto* back = new (std::nothrow) ReadBack{self->Writer(), 0};
    AVIOContext* io = buffer && back ? avio_alloc_context(buffer, kBufferSize, 0, back,
                                                          &ReadBackBytes, nullptr, &SeekReadBack)
                                     : nullptr;
    if (!io) {
        av_free(buffer);
        delete back;
        return AVERROR(ENOMEM);
    }
    io->seekable = AVIO_SEEKABLE_NORMAL;
    *pb = io;
    return 0;
}

int Mp4Mux::CloseReadBack(AVFormatContext*, AVIOContext* pb) {
    if (!pb)
        return 0;
    delete static_cast<ReadBack*>(pb->opaque);
    av_freep(&pb->buffer);
    avio_context_free(&pb);
    return 0;
}

void Mp4Mux::SetUpOutput(AVFormatContext* context) {
    context->opaque = this;
    context->io_open = &OpenReadBack;
    context->io_close2 = &CloseReadBack;
}

// The index goes in front of the data, so that the file plays while it downloads.
void Mp4Mux::HeaderOptions(AVDictionary** options) const {
    av_dict_set(options, "movflags", "+faststart", 0);
}

} // namespace platform::media
