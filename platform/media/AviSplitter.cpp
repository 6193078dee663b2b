#include "platform/media/AviSplitter.h"

#include "platform/base/Diagnostics.h"
#include "platform/base/PathText.h"
#include "platform/media/FileSource.h"
#include "platform/media/MediaLimits.h"
#include "platform/media/RiffChunks.h"

#include <cstring>

namespace platform::media {

namespace {

using riff::Le32;

// The file is refused: one line says which and why.
bool RefuseFile(const FileSource& source, const char* why) {
    qCInfo(platform::LogMedia) << "AVI splitter refused" << platform::FileNameOf(source.CurFile())
                               << ":" << why;
    return false;
}

} // namespace

AviSplitter::AviSplitter() : FileSplitter(QStringLiteral("AVI Splitter"), Subtype::AviFile) {}

bool AviSplitter::FileLooksSound() {
    if (!HeaderLooksSound())
        return false;
    const int64_t dataEnd = DataEnd();
    SetDataEnd(dataEnd);
    if (dataEnd < Source()->Length())
        qCInfo(platform::LogMedia) << "AVI Splitter: reading stops at the end of the RIFF data,"
                                   << dataEnd << "of" << Source()->Length() << "bytes";
    return true;
}

const char* AviSplitter::ReaderName() const {
    return "avi";
}

bool AviSplitter::StreamsAreSound() {
    for (unsigned i = 0; i < Format()->nb_streams; ++i)
        if (!StreamWithinLimits(*Format()->streams[i], limits::kMaxPixels,
                                limits::kMaxPixelsPerSecond))
            return Refuse("a stream's frame size, frame rate or sound format is beyond the limits");
    return true;
}

std::vector<MediaType> AviSplitter::StreamTypes(AVFormatContext& format) const {
    std::vector<MediaType> types;
    for (unsigned i = 0; i < format.nb_streams; ++i)
        types.push_back(CompressedStreamType(*format.streams[i], format));
    return types;
}

bool AviSplitter::Refuse(const char* why) const {
    return RefuseFile(*Source(), why);
}

// A file shorter than its RIFF header says was cut off: the run fails rather than deliver a
// silently shortened copy.
bool AviSplitter::EndIsSound() const {
    return !IsTruncated() || Refuse("cut off: shorter than its RIFF header says");
}

bool AviSplitter::HeaderLooksSound() {
    // RIFF 'AVI ' LIST 'hdrl' 'avih': the main header's stream count and frame size are read
    // before libavformat sees the file, so an absurd header is refused up front.
    unsigned char head[72] = {};
    if (Source()->Read(0, head, sizeof head) != sizeof head)
        return Refuse("shorter than an AVI header");
    if (std::memcmp(head, "RIFF", 4) || std::memcmp(head + 8, "AVI ", 4) ||
        std::memcmp(head + 12, "LIST", 4) || std::memcmp(head + 20, "hdrl", 4) ||
        std::memcmp(head + 24, "avih", 4))
        return Refuse("no RIFF AVI header with its main header first");
    m_llDeclaredSize = int64_t(Le32(head + 4)) + 8;
    const uint32_t streams = Le32(head + 56);
    const uint32_t width = Le32(head + 64);
    const uint32_t height = Le32(head + 68);
    if (streams > uint32_t(limits::kMaxStreams) || width > uint32_t(limits::kMaxDimension) ||
        height > uint32_t(limits::kMaxDimension))
        return Refuse("its main header declares too many streams or too large a frame");
    return ChunksFitTheFile() || Refuse("a header chunk runs past the file's end");
}

bool AviSplitter::ChunksFitTheFile() const {
    const auto read = [this](int64_t pos, unsigned char* buffer, int count) {
        return Source()->Read(pos, buffer, count);
    };
    return riff::HeaderChunksFit<LIBAVFORMAT_VERSION_MAJOR>(read, Source()->Length(),
                                                            limits::kMaxHeaderChunks);
}

bool AviSplitter::IsTruncated() const {
    return Source() && Source()->Length() < m_llDeclaredSize;
}

// Where the stream's data ends: after the RIFF 'AVI ' chunk and the RIFF 'AVIX' chunks of a large
// file that follow it. What lies beyond is no part of the movie; libavformat would search it
// byte by byte for another chunk (gigabytes of zeros at the tail of a disk image, say), the bar
// standing still meanwhile.
int64_t AviSplitter::DataEnd() const {
    const int64_t length = Source()->Length();
    int64_t pos = 0;
    while (pos + 12 <= length) {
        unsigned char head[12] = {};
        if (Source()->Read(pos, head, sizeof head) != int(sizeof head) ||
            std::memcmp(head, "RIFF", 4) != 0 ||
            std::memcmp(head + 8, pos == 0 ? "AVI " : "AVIX", 4) != 0)
            break;
        const int64_t size = Le32(head + 4);
        pos += 8 + size + (size & 1);
    }
    return pos > 0 && pos < length ? pos : length;
}

} // namespace platform::media
