// AVI Splitter: reads an AVI file from the File Source upstream and offers one output pin per
// stream, in the file's order, once its input is connected. Anything that is not a sound AVI
// file fails that connection. It drives the stream: packets flow out as they are read.
// Inside the engine: callers make one with the factory in AviFilters.h.
#pragma once

#include "platform/media/FileSplitter.h"

namespace platform::media {

class AviSplitter : public FileSplitter {
public:
    AviSplitter();

protected:
    bool FileLooksSound() override;
    const char* ReaderName() const override;
    bool StreamsAreSound() override;
    std::vector<MediaType> StreamTypes(AVFormatContext& format) const override;
    bool Refuse(const char* why) const override;
    bool EndIsSound() const override;

private:
    bool HeaderLooksSound();
    bool ChunksFitTheFile() const;
    bool IsTruncated() const;
    int64_t DataEnd() const;

    int64_t m_llDeclaredSize = 0;
};

} // namespace platform::media
