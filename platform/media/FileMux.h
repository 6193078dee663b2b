// What the muxes have in common: a File Writer behind the output pin, input pins that grow (a
// fresh free input appears each time one is connected), one output stream per connected input,
// packets interleaved into the container through libavformat, and how far the output has been
// written and how long it will be. Each mux names its container and the codecs it holds, and
// may add to the output's set-up.
#pragma once

#include "platform/media/Ffmpeg.h"
#include "platform/media/Filter.h"
#include "platform/media/MediaInterfaces.h"

#include <atomic>
#include <vector>

namespace platform::media {

class FileWriter;

class FileMux : public Filter, private MediaSeeking {
public:
    ~FileMux() override;

    std::shared_ptr<MediaSeeking> QuerySeeking() override;

protected:
    // formatName is libavformat's name of the container; outputSubtype what the output offers.
    FileMux(const QString& name, const QString& outputName, Subtype outputSubtype,
            const char* formatName);

    // Whether the container holds a stream of this compressed type (video of a known size, or
    // audio).
    virtual bool CanHold(const MediaType& type) const = 0;
    // Called on the fresh output context, its byte stream set, before the streams are added.
    virtual void SetUpOutput(AVFormatContext*) {}
    // The options for the header; none unless a mux sets some.
    virtual void HeaderOptions(AVDictionary**) const {}
    // Each packet as it goes to the interleaver, its times in its stream's time base.
    virtual void Counted(const AVPacket&, const AVStream&) {}
    // After the trailer, the byte stream at the end of the file: a mux may mend what the header
    // could not know when it was written. False fails the run.
    virtual bool Mend(AVIOContext*) { return true; }

    FileWriter* Writer() const { return m_pWriter; }

    std::vector<MediaType> MediaTypesOf(const Pin& pin) const override;
    bool Accepts(const Pin& pin, const MediaType& type) const override;
    bool OnConnect(Pin& pin, const MediaType& type) override;
    bool Prepare() override;
    void Release() override;
    bool Receive(Pin& pin, AVPacket* packet) override;
    bool EndOfStream(Pin& pin) override;

private:
    // MediaSeeking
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

    const Subtype m_outputSubtype;
    const char* const m_formatName;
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
