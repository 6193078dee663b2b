// AVI Mux: interleaves the packets of its inputs into an AVI file for the File Writer behind
// its output. A fresh free input appears each time one is connected. It answers how far the
// output has been written and how long it will be.
// Inside the engine: callers make one with the factory in AviFilters.h.
#pragma once

#include "platform/media/Ffmpeg.h"
#include "platform/media/Filter.h"
#include "platform/media/MediaInterfaces.h"

#include <atomic>
#include <vector>

namespace platform::media {

class FileWriter;

class AviMux : public Filter, private MediaSeeking {
public:
    AviMux();
    ~AviMux() override;

    std::shared_ptr<MediaSeeking> QuerySeeking() override;

protected:
    std::vector<MediaType> MediaTypesOf(const Pin& pin) const override;
    bool Accepts(const Pin& pin, const MediaType& type) const override;
    bool OnConnect(Pin& pin, const MediaType& type) override;
    bool Prepare() override;
    void Release() override;
    bool Receive(Pin& pin, AVPacket* packet) override;
    bool EndOfStream(Pin& pin) override;

private:
    // MediaSeeking
    bool SetTimeFormat(TimeFormat format) override;
    bool GetDuration(int64_t* duration) override;
    bool GetCurrentPosition(int64_t* position) override;

    struct Input {
        Pin* pin;
        int stream;
        bool bEnded;
    };
    bool Open();
    bool Finish();
    Input* InputOf(const Pin& pin);
    static int WritePacket(void* opaque, uint8_t* data, int size);
    static int64_t Seek(void* opaque, int64_t offset, int whence);

    Pin* m_pOutput;
    std::vector<Pin*> m_inputs; // every input pin, in order; the last is free
    std::vector<Input> m_streams;
    FileWriter* m_pWriter = nullptr;
    ff::IoContext m_io;
    ff::OutputFormat m_format;
    ff::Packet m_packet;
    bool m_bHeaderWritten = false;
    bool m_bFinished = false;
    std::atomic<int64_t> m_llPosition{0};
};

} // namespace platform::media
