// AVI Splitter: reads an AVI file from the File Source upstream and offers one output pin per
// stream, in the file's order, once its input is connected. Anything that is not a sound AVI
// file fails that connection. It drives the stream: packets flow out as they are read.
// Inside the engine: callers make one with the factory in AviFilters.h.
#pragma once

#include "platform/media/Ffmpeg.h"
#include "platform/media/Filter.h"

#include <memory>
#include <vector>

namespace platform::media {

class FileSource;

class AviSplitter : public Filter {
public:
    AviSplitter();
    ~AviSplitter() override;

protected:
    std::vector<MediaType> MediaTypesOf(const Pin& pin) const override;
    bool Accepts(const Pin& pin, const MediaType& type) const override;
    bool OnConnect(Pin& pin, const MediaType& type) override;
    void OnDisconnect(Pin& pin) override;
    bool Prepare() override;
    bool IsPushSource() const override { return true; }
    bool Stream(std::stop_token token) override;

private:
    bool Open();
    void Close();
    bool HeaderLooksSound();
    bool ChunksFitTheFile() const;
    bool IsTruncated() const;
    int64_t DataEnd() const;
    static int ReadBytes(void* opaque, uint8_t* buffer, int size);
    static int64_t SeekBytes(void* opaque, int64_t offset, int whence);

    Pin& m_input;
    std::shared_ptr<FileSource> m_pSource;
    int64_t m_llReadPos = 0;
    int64_t m_llDeclaredSize = 0;
    int64_t m_llDataEnd = 0; // libavformat is given nothing past this: see DataEnd
    ff::IoContext m_io;
    ff::InputFormat m_format;
    std::vector<Pin*> m_outputs; // by stream index
    std::vector<MediaType> m_types;
    bool m_bConsumed = false;
    std::stop_token m_stop; // of the run that streams, for the reads libavformat makes
};

} // namespace platform::media
