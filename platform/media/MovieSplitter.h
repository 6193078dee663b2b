// Movie Splitter: reads an MP4, MOV, 3GP, Matroska or WebM file from the File Source upstream
// and offers one output pin per stream, in the file's order, once its input is connected. The
// file's structure is checked against its length before libavformat reads it, and its streams
// against the engine's limits; anything else fails that connection. It drives the stream:
// packets flow out as they are read.
// Inside the engine: callers make one with the factory in MovieFilters.h.
#pragma once

#include "platform/media/FileSplitter.h"

namespace platform::media {

class MovieSplitter : public FileSplitter {
public:
    MovieSplitter();
    std::shared_ptr<FileSplitter> MakeSibling() const override;

protected:
    bool FileLooksSound() override;
    const char* ReaderName() const override;
    bool StreamsAreSound() override;
    std::vector<MediaType> StreamTypes(AVFormatContext& format) const override;
    bool Refuse(const char* why) const override;

private:
    bool StructureFits() const;
};

} // namespace platform::media
