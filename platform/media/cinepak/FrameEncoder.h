// One Cinepak encoder state: a run of frames that starts with a keyframe. Three full-width
// strips, each with its own V4 codebook (2x2 vectors) and V1 codebook (one 4x4 block's four
// 2x2 means and its mean chroma). Every block is skipped (inter frames), coded with one V1
// entry or with four V4 entries, whichever gives the least 128 * squared error + lambda * bits.
#pragma once

#include "platform/media/cinepak/Codebook.h"
#include "platform/media/cinepak/ColourBlocks.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::media::cinepak {

class PacketWriter;

// Rate-distortion weight of one bit against 128 units of squared error. The default is where
// the benchmark clips' size-against-quality curves flatten: a larger weight starts to cost
// picture, a smaller one only adds bytes.
inline constexpr int kDefaultLambda = 512;
// Frames from one keyframe to the next.
inline constexpr int kKeyframeInterval = 12;

// Whether a picture of this size can be coded (the bitstream's 16-bit sizes and 24-bit
// packet length bound it).
bool CanEncodeSize(int width, int height);

class FrameEncoder {
public:
    FrameEncoder(int width, int height, int lambda = kDefaultLambda);

    const CodedSize& Size() const { return m_size; }

    // Forgets every frame and codebook: the next frame starts a new run, as in a new encoder.
    void Restart();

    // Encodes one RGB24 frame of the true size into packet (replacing its contents). The first
    // frame is always a keyframe. False, with the state undefined, when cancel became set.
    bool Encode(const uint8_t* rgb, ptrdiff_t stride, bool keyframe, std::vector<uint8_t>& packet,
                const std::atomic<bool>* cancel = nullptr);

    // The RGB24 picture (true size) a decoder shows after the last packet.
    void Reconstruction(uint8_t* rgb, ptrdiff_t stride) const;

private:
    struct Strip {
        int firstBlock = 0;
        int blockCount = 0;
        int height = 0;
        Codebook v4;
        Codebook v1;
    };
    enum class Mode : uint8_t { Skip, V1, V4 };

    // Per codebook entry of the strip being coded: moved this frame, used by a block, sent.
    struct EntryFlags {
        bool changed[kCodebookSize] = {};
        bool used[kCodebookSize] = {};
        bool send[kCodebookSize] = {};
    };

    // The strip being coded: where its blocks lie, each block's errors, indices and choice
    // under each code, and its codebooks' entry flags. Reused from strip to strip.
    struct StripWork {
        bool keyframe = false;
        size_t blocks = 0;
        const Vec6* input = nullptr; // four 2x2 vectors per block
        const Vec6* means = nullptr; // the V1 vector of each block
        Vec6* recon = nullptr;
        std::vector<Mode> mode;
        std::vector<int32_t> skipError;
        std::vector<int32_t> v1Error; // -1: no V1 entry found
        std::vector<int32_t> v4Error; // -1: no V4 entries found
        std::vector<uint8_t> v1Index;
        std::vector<uint8_t> v4Index;       // four per block
        std::vector<uint32_t> coded;        // blocks that are not skipped early
        std::vector<uint32_t> needV4;       // blocks where V4 may win
        std::vector<uint32_t> chosen;       // blocks the last choice gave one code
        std::vector<Vec6> queries;          // a nearest-entry search's vectors...
        std::vector<uint8_t> foundIndex;    // ... the entries found...
        std::vector<int32_t> foundDistance; // ... and their distances
        EntryFlags v1;
        EntryFlags v4;
    };

    // The stages of a strip, in order.
    void EncodeStrip(Strip& strip, bool keyframe, std::vector<uint8_t>& packet);
    void BeginStrip(const Strip& strip, bool keyframe);
    void SearchV1(const Strip& strip, const std::vector<uint32_t>& blocks);
    void FindV4Candidates();
    void SearchV4(const Strip& strip);
    void UpdateV1Errors(const Strip& strip);
    void ChooseModes();
    void RefineEntries(Strip& strip);
    void CompactCodebooks(Strip& strip);
    void DropUnusedChanges(Strip& strip, const Codebook& previousV1, const Codebook& previousV4);
    void WriteStrip(const Strip& strip, std::vector<uint8_t>& packet);
    void ReconstructStrip(const Strip& strip);

    // A block's cost, 128 * squared error + lambda * bits, under each code (INT64_MAX: not
    // available).
    int64_t SkipScore(size_t b) const;
    // What an inter frame charges for moving a codebook entry, in the units of the scores.
    int64_t InterEntryCost() const;
    int64_t V1Score(size_t b) const;
    int64_t V4Score(size_t b) const;

    // Moves the strip's codebook entries towards the listed blocks (Lloyd passes over a sample
    // of them), marking the entries moved. Where the sample is thinned out, the entries in inUse
    // (used by blocks) keep their place even when no sample lands on them.
    void TrainV1(Strip& strip, const std::vector<uint32_t>& blocks, int passes,
                 const bool* inUse = nullptr);
    void TrainV4(Strip& strip, const std::vector<uint32_t>& blocks, int passes,
                 const bool* inUse = nullptr);
    void TrainOnSamples(Codebook& book, bool* changed, int passes, size_t step, size_t sampleWeight,
                        const bool* inUse);
    void RetrainOnChoices(Strip& strip);
    bool StripIsBusy() const;
    const std::vector<uint32_t>& BlocksCodedAs(Mode mode);
    void WriteCodebook(PacketWriter& writer, const Codebook& book, bool keyframe, const bool* send,
                       uint8_t fullId);

    CodedSize m_size;
    int64_t m_lambda;
    bool m_bStarted = false;
    int m_interFramesCoded = 0; // since the last keyframe
    std::vector<Strip> m_strips;
    std::vector<Vec6> m_input; // four 2x2 vectors per block
    std::vector<Vec6> m_means; // the V1 vector of each block
    std::vector<Vec6> m_recon; // what the decoder holds, as 2x2 vectors

    StripWork m_work;
    // Training, reused.
    std::vector<Vec6> m_samples;
    TrainingScratch m_scratch;
};

} // namespace platform::media::cinepak
