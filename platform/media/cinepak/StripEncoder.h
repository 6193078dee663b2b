// One strip of a Cinepak run: whole rows of 4x4 blocks across the picture, with a V4 codebook
// (2x2 vectors) and a V1 codebook (one block's four 2x2 means and its mean chroma) of its own,
// kept from frame to frame. Every block is skipped (inter frames), coded with one V1 entry or
// with four V4 entries, whichever gives the least 128 * squared error + lambda * bits, within the
// bytes a strip may take. A strip holds all it works on, so the strips of one frame can be coded
// at the same time.
#pragma once

#include "platform/media/cinepak/BlockErrors.h"
#include "platform/media/cinepak/Codebook.h"
#include "platform/media/cinepak/ColourBlocks.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::media::cinepak {

class PacketWriter;

// The largest strip or chunk that the 16-bit size most decoders read holds, its header included.
inline constexpr size_t kMaxStripBytes = 0xFFFF;

// The most bytes a strip of this many blocks can take, both its codebooks full: every block
// coded with four V4 indices (bV4), or with one V1 index.
size_t LargestStripBytes(size_t blocks, bool bV4);

class StripEncoder {
public:
    // The strip from pixel row `top` of the picture, `height` rows (a multiple of 4) tall; rows
    // past the picture's true height repeat its last row. The picture has pictureStrips strips.
    StripEncoder(const CodedSize& picture, int top, int height, int64_t lambda, int pictureStrips);

    // Forgets the codebooks: the next frame starts a new run.
    void Restart();

    // Codes the strip's rows of an RGB24 picture (the whole picture, at its true size) into
    // packet, replacing its contents: the strip's header, its codebooks and its blocks' codes.
    // interFramesCoded counts the inter frames since the run's keyframe.
    void Encode(const uint8_t* rgb, ptrdiff_t stride, bool keyframe, int interFramesCoded,
                std::vector<uint8_t>& packet);

    // The strip's rows of the RGB24 picture that a decoder shows after the last packet.
    void Reconstruction(uint8_t* rgb, ptrdiff_t stride) const;

private:
    enum class Mode : uint8_t { Skip, V1, V4 };

    // Per codebook entry: moved this frame, used by a block, sent.
    struct EntryFlags {
        bool changed[kCodebookSize] = {};
        bool used[kCodebookSize] = {};
        bool send[kCodebookSize] = {};
    };

    // The frame being coded: each block's errors, indices and choice under each code, and the
    // codebooks' entry flags.
    struct StripWork {
        bool keyframe = false;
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

    // The stages of a frame, in order.
    void BeginStrip(bool keyframe);
    void SearchV1(const std::vector<uint32_t>& blocks);
    void FindV4Candidates();
    void SearchV4();
    void UpdateV1Errors();
    void ChooseModes();
    void MarkUsedEntries();
    void FitStripBytes();
    void RefineEntries();
    void CompactCodebooks();
    void DropUnusedChanges(const Codebook& previousV1, const Codebook& previousV4);
    void WriteStrip(std::vector<uint8_t>& packet);
    void ReconstructStrip();

    // A block's cost, 128 * squared error + lambda * bits, under each code (INT64_MAX: not
    // available).
    int64_t SkipScore(size_t b) const;
    // What an inter frame charges for moving a codebook entry, in the units of the scores.
    int64_t InterEntryCost() const;
    int64_t V1Score(size_t b) const;
    int64_t V4Score(size_t b) const;

    // Moves the codebook entries towards the listed blocks (Lloyd passes over a sample of them),
    // marking the entries moved. Where the sample is thinned out, the entries in inUse (used by
    // blocks) keep their place even when no sample lands on them.
    void TrainV1(const std::vector<uint32_t>& blocks, int passes, const bool* inUse = nullptr);
    void TrainV4(const std::vector<uint32_t>& blocks, int passes, const bool* inUse = nullptr);
    void TrainOnSamples(Codebook& book, bool* changed, int passes, size_t step, size_t sampleWeight,
                        const bool* inUse);
    void RetrainOnChoices();
    bool StripIsBusy() const;
    const std::vector<uint32_t>& BlocksCodedAs(Mode mode);
    void WriteCodebook(PacketWriter& writer, const Codebook& book, bool keyframe, const bool* send,
                       uint8_t fullId);

    CodedSize m_size; // the strip's own rows: its true height and its padded one
    int m_top;
    int m_height;
    int64_t m_lambda;
    int m_pictureStrips;
    int m_interFramesCoded = 0;
    Codebook m_v4;
    Codebook m_v1;
    std::vector<Vec6> m_input; // four 2x2 vectors per block
    std::vector<Vec6> m_means; // the V1 vector of each block
    std::vector<Vec6> m_recon; // what the decoder holds, as 2x2 vectors

    StripWork m_work;
    // Training, reused.
    std::vector<Vec6> m_samples;
    TrainingScratch m_scratch;
    V1Blocks m_v1Blocks;
};

} // namespace platform::media::cinepak
