// MP4 Mux: interleaves the packets of its inputs into an MP4 file, its index in front of the data
// so that it plays while it downloads, for the File Writer behind its output. A fresh free input
// appears each time one is connected. It answers how far the output has been written and how long
// it will be. Inside the engine: callers make one with the factory in MovieFilters.h.
#pragma once

#include "platform/media/FileMux.h"

namespace platform::media {

class Mp4Mux : public FileMux {
public:
    Mp4Mux();

protected:
    bool CanHold(const MediaType& type) const override;
    void SetUpOutput(AVFormatContext* context) override;
    void HeaderOptions(AVDictionary** options) const override;

private:
    static int OpenReadBack(AVFormatContext* context, AVIOContext** pb, const char* url, int flags,
                            AVDictionary** options);
    static int CloseReadBack(AVFormatContext* context, AVIOContext* pb);
};

} // namespace platform::media
