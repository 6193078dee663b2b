// What the splitters have in common: a File Source upstream of the one input pin, the file read
// through libavformat by a byte stream of our own, one output pin per stream in the file's order
// once the input is connected, and packets pushed out as they are read. Each splitter makes its
// own checks of the file before libavformat opens anything, names the reader, checks the
// streams and says what each stream offers.
#pragma once

#include "platform/media/Ffmpeg.h"
#include "platform/media/Filter.h"

#include <memory>
#include <vector>

namespace platform::media {

class FileSource;

// What a stream of the file offers by its parameters: compressed video or sound of its codec,
// or neither; times in our units, the duration the stream's or else the file's.
MediaType CompressedStreamType(const AVStream& stream, const AVFormatContext& format);
// Whether a stream's pictures (size, and pixels a second at the rate it declares) and sound
// (sample rate, channels) are within the limits; the bound on pictures is the splitter's.
bool StreamWithinLimits(const AVStream& stream, int64_t maxPixels, int64_t maxPixelsPerSecond);

class FileSplitter : public Filter {
public:
    ~FileSplitter() override;

    // What the next runs stream: from the keyframe at or before start (100-ns units from the
    // stream's beginning) at most packets packets of each connected stream, then the end of
    // the stream. Each such run reads the file afresh, so whatever the reader hands out only
    // with a stream's first packet (the palette of a palette AVI) comes with the stretch too.
    // packets 0 streams the whole file again. Set while the graph is stopped.
    void SetStretch(int64_t start, int packets);

    // Makes the next runs read one stretch of a stream for a run that codes it beside others:
    // from the keyframe at segment.from (the stream's start when none), up to the packets
    // decoded at readUntil (the stream's end when none); the stream's pin offers its type with
    // the segment. Set before that pin is connected.
    void SetSegment(int stream, const StreamSegment& segment, int64_t readUntil);
    // The times (in the stream's base) the file's index gives the stream's keyframes, in order.
    std::vector<int64_t> IndexedKeyframes(int stream) const;
    // The presentation time of the first packet of the stream read from the keyframe a seek to
    // this index time finds; none when there is none. Leaves the reader there.
    int64_t FirstPacketAfterSeek(int stream, int64_t indexTime);
    // The file's path, as its source opened it.
    QString Path() const;
    // A fresh splitter of the same kind, for a reading of the file of its own; null for a
    // kind whose streams are never coded in stretches.
    virtual std::shared_ptr<FileSplitter> MakeSibling() const { return nullptr; }

protected:
    // inputSubtype is the kind of file the input takes.
    FileSplitter(const QString& name, Subtype inputSubtype);

    // The splitter's own checks of the file, before libavformat reads any of it; a refusal says
    // why itself. It may narrow what libavformat gets to read with SetDataEnd.
    virtual bool FileLooksSound() = 0;
    // libavformat's name of the reader for the file.
    virtual const char* ReaderName() const = 0;
    // The open file's streams against the limits; a refusal says why itself.
    virtual bool StreamsAreSound() = 0;
    // The media type each stream offers, in the file's order.
    virtual std::vector<MediaType> StreamTypes(AVFormatContext& format) const = 0;
    // Says why libavformat's open or its stream count refused the file, and answers false.
    virtual bool Refuse(const char* why) const = 0;
    // Whether the run may end as the end of the file was reached; a refusal says why itself.
    virtual bool EndIsSound() const { return true; }

    const std::shared_ptr<FileSource>& Source() const { return m_pSource; }
    AVFormatContext* Format() const { return m_format.get(); }
    // Reading stops here; with none set, at the file's end as it is when read.
    void SetDataEnd(int64_t end) { m_llDataEnd = end; }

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
    bool SeekToStretch();
    bool SeekToSegment();
    // The segment run's end: this packet of the stream is decoded at or after readUntil.
    bool PastSegment(const AVPacket& packet) const;
    bool DeliverEndOfStream();
    static int ReadBytes(void* opaque, uint8_t* buffer, int size);
    static int64_t SeekBytes(void* opaque, int64_t offset, int whence);

    const Subtype m_inputSubtype;
    Pin& m_input;
    std::shared_ptr<FileSource> m_pSource;
    int64_t m_llReadPos = 0;
    int64_t m_llDataEnd = -1; // libavformat is given nothing past this; none when negative
    ff::IoContext m_io;
    ff::InputFormat m_format;
    std::vector<Pin*> m_outputs; // by stream index
    std::vector<MediaType> m_types;
    bool m_bConsumed = false;
    int64_t m_llStretchStart = 0;
    int m_nStretchPackets = 0; // 0: the whole file
    std::stop_token m_stop;    // of the run that streams, for the reads libavformat makes
    int m_nSegmentStream = -1; // a stretch coded beside others: its stream, else -1
    StreamSegment m_segment;
    int64_t m_llSegmentEnd = StreamSegment::kNone;
};

} // namespace platform::media
