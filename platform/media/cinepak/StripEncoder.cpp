#include "platform/media/cinepak/StripEncoder.h"

#include "platform/media/cinepak/BitstreamWriter.h"
#include "platform/media/cinepak/BlockErrors.h"

#include <algorithm>
#include <climits>

namespace platform::media::cinepak {

namespace {

// Training samples per strip and pass: a keyframe trains on more, and several times. Inter frames
// of pictures where nearly every block changes (dithered colour under a moving camera) retrain
// most of the V4 book, and a sample much thinner than this leaves its entries fitted to the few
// blocks sampled.
constexpr size_t kKeyV1Samples = 4096;
constexpr size_t kKeyV4Samples = 8192;
constexpr size_t kInterV1Samples = 1024;
constexpr size_t kInterV4Samples = 4096;
// A fresh codebook starts from spread seeds, still far from where it settles: every run starts
// with one (each run is coded by a state of its own), and the run's inter frames build on it, so
// it is trained longer.
constexpr int kFreshPasses = 8;
constexpr int kKeyPasses = 2;
constexpr int kInterPasses = 1;
constexpr int kKeyRetrainPasses = 2;
constexpr int kInterRetrainPasses = 1;
constexpr int kKeyRounds = 2;
constexpr int kInterRounds = 2;
// An entry sent in a partial update: six bytes and its flag bit.
constexpr int64_t kEntryBits = 6 * 8 + 1;
// An inter frame charges a moved entry only a share of its bits: the decoder keeps it for the
// frames that follow in the run, and on busy pictures (grain, motion) codebooks held to their
// keyframe's fall well behind within a few frames; at half the bits, grainy inter frames spent
// 0.6-0.7 of what a full codebook every frame costs and lost up to 1 dB of luma to it. The first
// frames after a keyframe, whose codebooks still fit the keyframe's own grain, pay least.
constexpr int64_t kEntryShare = 4;
constexpr int64_t kEarlyEntryShare = 8;
constexpr int kEarlyFrames = 2; // inter frames after the keyframe
constexpr int64_t kThreeStrips = 3;
// Bits of a block: keyframe V1 / V4 (flag + indices), inter skip / V1 / V4.
constexpr int64_t kKeyV1Bits = 9;
constexpr int64_t kKeyV4Bits = 33;
constexpr int64_t kSkipBits = 1;
constexpr int64_t kInterV1Bits = 10;
constexpr int64_t kInterV4Bits = 34;
// Searches go over their blocks in rounds of this many, so that the queries and answers take a
// small room of their own in each strip rather than room for all of the strip's blocks.
constexpr size_t kSearchRound = 1024;

// Bytes of a strip's header, of a chunk's, and of the largest codebook chunk: a flag bit and six
// bytes for each of 256 entries.
constexpr size_t kStripHeaderBytes = 12;
constexpr size_t kChunkHeaderBytes = 4;
constexpr size_t kLargestCodebookChunk = kChunkHeaderBytes + 256 / 8 + 256 * 6;

// The bytes of a vector chunk with this many flag bits and index bytes.
size_t VectorChunkBytes(size_t flagBits, size_t indexBytes) {
    return kChunkHeaderBytes + 4 * ((flagBits + 31) / 32) + indexBytes;
}

int32_t HalfRound(int32_t sum4) {
    return sum4 >= 0 ? (sum4 + 2) / 4 : -((-sum4 + 2) / 4);
}

} // namespace

size_t LargestStripBytes(size_t blocks, bool bV4) {
    // An inter frame's block takes two flag bits at most: coded, and which code.
    return kStripHeaderBytes + 2 * kLargestCodebookChunk +
           VectorChunkBytes(2 * blocks, blocks * (bV4 ? 4 : 1));
}

void StripEncoder::TrainV1(const std::vector<uint32_t>& blocks, int passes, const bool* inUse) {
    const bool keyframe = m_work.keyframe;
    const size_t limit = keyframe ? kKeyV1Samples : kInterV1Samples;
    const size_t step = std::max<size_t>(1, (blocks.size() + limit - 1) / limit);
    m_samples.clear();
    for (size_t i = 0; i < blocks.size(); i += step)
        m_samples.push_back(m_means[blocks[i]]);
    // A mean stands for four pixels (or four chroma samples) of the block.
    TrainOnSamples(m_v1, m_work.v1.changed, passes, step, 4 * step, inUse);
}

void StripEncoder::TrainV4(const std::vector<uint32_t>& blocks, int passes, const bool* inUse) {
    const bool keyframe = m_work.keyframe;
    const Vec6* input = m_input.data();
    const size_t limit = (keyframe ? kKeyV4Samples : kInterV4Samples) / 4;
    const size_t step = std::max<size_t>(1, (blocks.size() + limit - 1) / limit);
    m_samples.clear();
    for (size_t i = 0; i < blocks.size(); i += step)
        m_samples.insert(m_samples.end(), input + blocks[i] * 4, input + blocks[i] * 4 + 4);
    TrainOnSamples(m_v4, m_work.v4.changed, passes, step, step, inUse);
}

// Lloyd passes over m_samples, taken every step-th listed block; a fresh keyframe book is seeded
// first and trained longer.
void StripEncoder::TrainOnSamples(Codebook& book, bool* changed, int passes, size_t step,
                                  size_t sampleWeight, const bool* inUse) {
    const bool keyframe = m_work.keyframe;
    const bool bFresh = book.DefinedCount() == 0;
    if (keyframe && bFresh)
        SeedSpread(book, m_samples, m_scratch.spread);
    const TrainingRules rules{!keyframe, InterEntryCost(), static_cast<int>(sampleWeight),
                              step > 1 ? inUse : nullptr};
    for (int p = 0; p < (bFresh ? kFreshPasses : passes); ++p)
        LloydPass(book, m_samples, rules, m_scratch, changed);
}

// Each codebook trains on the blocks that chose it alone, so that no entry is spent on a block
// the other code serves better: entries no block uses are re-seeded where the chosen blocks are
// served worst (an entry in use keeps its place when no sample of a thinned-out set lands on
// it). Only the V1 blocks look for a new V1 entry: the V1 codebook has moved away from the
// others.
void StripEncoder::RetrainOnChoices() {
    const int passes = m_work.keyframe ? kKeyRetrainPasses : kInterRetrainPasses;
    const std::vector<uint32_t>& v1Blocks = BlocksCodedAs(Mode::V1);
    TrainV1(v1Blocks, passes, m_work.v1.used);
    UpdateV1Errors();
    SearchV1(v1Blocks);
    TrainV4(BlocksCodedAs(Mode::V4), passes, m_work.v4.used);
}

// Whether more than a quarter of the strip is coded anew (not skipped) by the last choice: a
// picture that keeps changing, where the run's codebooks fall behind. A still picture skips
// nearly every block, and its few coded blocks are left to the entries they found.
bool StripEncoder::StripIsBusy() const {
    const auto skipped = std::count(m_work.mode.begin(), m_work.mode.end(), Mode::Skip);
    return 4 * size_t(skipped) < 3 * m_means.size();
}

// The blocks the last choice gave this code.
const std::vector<uint32_t>& StripEncoder::BlocksCodedAs(Mode mode) {
    m_work.chosen.clear();
    for (uint32_t b : m_work.coded)
        if (m_work.mode[b] == mode)
            m_work.chosen.push_back(b);
    return m_work.chosen;
}

StripEncoder::StripEncoder(const CodedSize& picture, int top, int height, int64_t lambda,
                           int pictureStrips)
    : m_size(CodedSize::Of(picture.width, std::min(height, picture.height - top))), m_top(top),
      m_height(height), m_lambda(std::max<int64_t>(1, lambda)), m_pictureStrips(pictureStrips) {
    const size_t blocks = static_cast<size_t>(m_size.BlockCount());
    m_input.resize(blocks * 4);
    m_means.resize(blocks);
    m_recon.resize(blocks * 4);
}

void StripEncoder::Restart() {
    m_v1 = Codebook{};
    m_v4 = Codebook{};
}

// A strip is coded in stages: V1 entries are trained and searched for every block worth
// coding, V4 entries for the blocks where V4 may win; then choices and entries settle in turns,
// and the codebooks, the blocks' codes and the decoder's picture follow from the choices.
void StripEncoder::Encode(const uint8_t* rgb, ptrdiff_t stride, bool keyframe, int interFramesCoded,
                          std::vector<uint8_t>& packet) {
    m_interFramesCoded = interFramesCoded;
    RgbToVectors(rgb + ptrdiff_t(m_top) * stride, stride, m_size, m_input.data());
    for (size_t b = 0; b < m_means.size(); ++b) {
        const Vec6* block = &m_input[b * 4];
        Vec6& mean = m_means[b];
        int32_t u = 0, v = 0;
        for (int k = 0; k < 4; ++k) {
            mean.c[k] = static_cast<int16_t>(HalfRound(LumaSum(block[k])));
            u += block[k].c[4];
            v += block[k].c[5];
        }
        mean.c[4] = static_cast<int16_t>(HalfRound(u));
        mean.c[5] = static_cast<int16_t>(HalfRound(v));
    }

    packet.clear();
    BeginStrip(keyframe);
    const Codebook previousV1 = m_v1;
    const Codebook previousV4 = m_v4;

    const int passes = keyframe ? kKeyPasses : kInterPasses;
    TrainV1(m_work.coded, passes);
    SearchV1(m_work.coded);
    FindV4Candidates();
    TrainV4(m_work.needV4, passes);
    // Each round searches V4 entries, picks every block's code, then moves the entries in use to
    // the mean of what they code; from the second on, the codebooks first retrain on the choices
    // (on inter frames only where the picture keeps changing).
    const int rounds = keyframe ? kKeyRounds : kInterRounds;
    for (int round = 0; round < rounds; ++round) {
        if (round > 0 && (keyframe || StripIsBusy()))
            RetrainOnChoices();
        else if (round > 0)
            UpdateV1Errors();
        SearchV4();
        ChooseModes();
        RefineEntries();
    }
    FitStripBytes();

    if (keyframe)
        CompactCodebooks();
    else
        DropUnusedChanges(previousV1, previousV4);
    WriteStrip(packet);
    ReconstructStrip();
}

void StripEncoder::BeginStrip(bool keyframe) {
    StripWork& w = m_work;
    const size_t blocks = m_means.size();
    w.keyframe = keyframe;
    w.mode.assign(blocks, Mode::Skip);
    w.skipError.assign(blocks, 0);
    w.v1Error.assign(blocks, -1);
    w.v4Error.assign(blocks, -1);
    w.v1Index.assign(blocks, 0);
    w.v4Index.assign(blocks * 4, 0);
    w.v1 = EntryFlags{};
    w.v4 = EntryFlags{};

    // Blocks whose skip error no code can beat stay as they are without a search.
    w.coded.clear();
    if (!keyframe)
        BlockDistances(m_input.data(), m_recon.data(), blocks, w.skipError.data());
    for (size_t b = 0; b < blocks; ++b) {
        if (!keyframe && 128 * int64_t(w.skipError[b]) <= (kInterV1Bits - kSkipBits) * m_lambda)
            continue;
        w.coded.push_back(static_cast<uint32_t>(b));
    }
}

// The shares above were set on pictures of three strips. A picture of more strips sends that many
// more entries, each serving a smaller part of it: an entry is charged (strips / 3)^2 as much,
// which keeps grainy 720p and 1080p copies within 2.5 % of the bytes three strips gave at every
// weight, where the share alone spent up to 13 % more on entries for 0.1 dB.
int64_t StripEncoder::InterEntryCost() const {
    const int64_t share = m_interFramesCoded < kEarlyFrames ? kEarlyEntryShare : kEntryShare;
    const int64_t strips = std::max<int64_t>(kThreeStrips, m_pictureStrips);
    return m_lambda * kEntryBits * strips * strips / (share * kThreeStrips * kThreeStrips);
}

int64_t StripEncoder::SkipScore(size_t b) const {
    return m_work.keyframe ? INT64_MAX : 128 * int64_t(m_work.skipError[b]) + m_lambda * kSkipBits;
}

int64_t StripEncoder::V1Score(size_t b) const {
    const int64_t bits = m_work.keyframe ? kKeyV1Bits : kInterV1Bits;
    return m_work.v1Error[b] < 0 ? INT64_MAX : 128 * int64_t(m_work.v1Error[b]) + m_lambda * bits;
}

int64_t StripEncoder::V4Score(size_t b) const {
    const int64_t bits = m_work.keyframe ? kKeyV4Bits : kInterV4Bits;
    return m_work.v4Error[b] < 0 ? INT64_MAX : 128 * int64_t(m_work.v4Error[b]) + m_lambda * bits;
}

// The nearest V1 entry to each listed block's mean.
void StripEncoder::SearchV1(const std::vector<uint32_t>& blocks) {
    StripWork& w = m_work;
    SearchBook& search = m_scratch.search;
    m_v1.BuildSearch(&search);
    if (search.Count() == 0 || blocks.empty())
        return;
    for (size_t first = 0; first < blocks.size(); first += kSearchRound) {
        const size_t count = std::min(kSearchRound, blocks.size() - first);
        w.queries.clear();
        for (size_t i = 0; i < count; ++i)
            w.queries.push_back(m_means[blocks[first + i]]);
        w.foundIndex.resize(count);
        w.foundDistance.resize(count);
        search.FindNearest(w.queries.data(), count, w.foundIndex.data(), w.foundDistance.data());
        for (size_t i = 0; i < count; ++i)
            w.v1Index[blocks[first + i]] = w.foundIndex[i];
    }
    m_v1Blocks.Build(m_v1.entry);
    V1Distances(m_input.data(), blocks.data(), blocks.size(), w.v1Index.data(), m_v1Blocks,
                w.v1Error.data(), false);
}

// V4 can only win where the best other choice costs more than V4's bits alone.
void StripEncoder::FindV4Candidates() {
    StripWork& w = m_work;
    const int64_t v4Bits = w.keyframe ? kKeyV4Bits : kInterV4Bits;
    w.needV4.clear();
    for (uint32_t b : w.coded)
        if (std::min(V1Score(b), SkipScore(b)) > m_lambda * v4Bits)
            w.needV4.push_back(b);
}

// The nearest V4 entry to each 2x2 vector of the candidate blocks.
void StripEncoder::SearchV4() {
    StripWork& w = m_work;
    SearchBook& search = m_scratch.search;
    m_v4.BuildSearch(&search);
    if (search.Count() == 0 || w.needV4.empty())
        return;
    for (size_t first = 0; first < w.needV4.size(); first += kSearchRound) {
        const size_t count = std::min(kSearchRound, w.needV4.size() - first);
        w.queries.clear();
        for (size_t i = 0; i < count; ++i) {
            const Vec6* block = m_input.data() + w.needV4[first + i] * 4;
            w.queries.insert(w.queries.end(), block, block + 4);
        }
        w.foundIndex.resize(count * 4);
        w.foundDistance.resize(count * 4);
        search.FindNearest(w.queries.data(), count * 4, w.foundIndex.data(),
                           w.foundDistance.data());
        for (size_t i = 0; i < count; ++i) {
            const uint32_t b = w.needV4[first + i];
            int32_t error = 0;
            for (int k = 0; k < 4; ++k) {
                w.v4Index[b * 4 + k] = w.foundIndex[i * 4 + k];
                error += w.foundDistance[i * 4 + k];
            }
            w.v4Error[b] = error;
        }
    }
}

// The V1 entries have moved: their blocks' errors with them.
void StripEncoder::UpdateV1Errors() {
    StripWork& w = m_work;
    m_v1Blocks.Build(m_v1.entry);
    V1Distances(m_input.data(), w.coded.data(), w.coded.size(), w.v1Index.data(), m_v1Blocks,
                w.v1Error.data(), true);
}

// Each coded block takes its cheapest code (on a keyframe V1 at least, where there is one), and
// the entries it uses are marked.
void StripEncoder::ChooseModes() {
    StripWork& w = m_work;
    for (uint32_t b : w.coded) {
        const int64_t skip = SkipScore(b);
        const int64_t v1 = V1Score(b);
        const int64_t v4 = V4Score(b);
        Mode mode = Mode::Skip;
        if (v1 < skip || (w.keyframe && v1 != INT64_MAX))
            mode = Mode::V1;
        if (v4 < std::min(skip, v1))
            mode = Mode::V4;
        w.mode[b] = mode;
    }
    MarkUsedEntries();
}

// The entries that the blocks' codes use.
void StripEncoder::MarkUsedEntries() {
    StripWork& w = m_work;
    std::fill(std::begin(w.v1.used), std::end(w.v1.used), false);
    std::fill(std::begin(w.v4.used), std::end(w.v4.used), false);
    for (uint32_t b : w.coded) {
        if (w.mode[b] == Mode::V1)
            w.v1.used[w.v1Index[b]] = true;
        else if (w.mode[b] == Mode::V4)
            for (int k = 0; k < 4; ++k)
                w.v4.used[w.v4Index[b * 4 + k]] = true;
    }
}

// A strip too large for its 16-bit size takes fewer bytes: V4 blocks take their V1 entry and, on
// inter frames, then coded blocks are skipped, those that lose least first, until it fits with
// both codebooks full. The strips of a frame are few enough that only a picture wider or larger
// than any the engine takes needs it.
void StripEncoder::FitStripBytes() {
    StripWork& w = m_work;
    const size_t blocks = m_means.size();
    size_t v1 = 0, v4 = 0;
    for (uint32_t b : w.coded) {
        v1 += w.mode[b] == Mode::V1 ? 1 : 0;
        v4 += w.mode[b] == Mode::V4 ? 1 : 0;
    }
    const size_t budget = kMaxStripBytes - kStripHeaderBytes - 2 * kLargestCodebookChunk;
    const auto fits = [&] {
        const size_t flagBits = w.keyframe ? blocks : blocks + v1 + v4;
        return VectorChunkBytes(flagBits, v1 + 4 * v4) <= budget;
    };
    if (fits())
        return;
    struct Step {
        int64_t loss;
        uint32_t block;
        bool operator<(const Step& o) const {
            return loss != o.loss ? loss < o.loss : block < o.block;
        }
    };
    std::vector<Step> steps;
    for (uint32_t b : w.coded)
        if (w.mode[b] == Mode::V4 && V1Score(b) != INT64_MAX)
            steps.push_back(Step{V1Score(b) - V4Score(b), b});
    std::sort(steps.begin(), steps.end());
    for (size_t i = 0; i < steps.size() && !fits(); ++i) {
        w.mode[steps[i].block] = Mode::V1;
        --v4, ++v1;
    }
    if (!w.keyframe && !fits()) {
        steps.clear();
        for (uint32_t b : w.coded)
            if (w.mode[b] != Mode::Skip)
                steps.push_back(
                    Step{SkipScore(b) - (w.mode[b] == Mode::V4 ? V4Score(b) : V1Score(b)), b});
        std::sort(steps.begin(), steps.end());
        for (size_t i = 0; i < steps.size() && !fits(); ++i) {
            Mode& mode = w.mode[steps[i].block];
            (mode == Mode::V4 ? v4 : v1) -= 1;
            mode = Mode::Skip;
        }
    }
    MarkUsedEntries();
}

// With every block's choice made, each entry in use moves to the mean of what it codes, which
// can only lower the error. On inter frames the move must pay for itself unless the entry is
// sent anyway.
void StripEncoder::RefineEntries() {
    const StripWork& w = m_work;
    CellSums v1Cells[kCodebookSize];
    CellSums v4Cells[kCodebookSize];
    for (uint32_t b : w.coded) {
        if (w.mode[b] == Mode::V4) {
            for (int k = 0; k < 4; ++k)
                v4Cells[w.v4Index[b * 4 + k]].Add(m_input[b * 4 + k]);
        } else if (w.mode[b] == Mode::V1) {
            // Each component of a V1 entry covers four samples of the block.
            CellSums& cell = v1Cells[w.v1Index[b]];
            for (int k = 0; k < 4; ++k) {
                const Vec6& v = m_input[b * 4 + k];
                cell.sum[k] += v.c[0] + v.c[1] + v.c[2] + v.c[3];
                cell.sum[4] += v.c[4];
                cell.sum[5] += v.c[5];
            }
            cell.count += 4;
        }
    }
    const auto refine = [&](Codebook& book, const CellSums* cells, bool* changed) {
        for (int e = 0; e < kCodebookSize; ++e) {
            if (cells[e].count == 0)
                continue;
            const Vec6 mean = MeanOf(cells[e]);
            const int64_t saving = Saving(cells[e], book.entry[e], mean);
            if (saving <= 0 || (!w.keyframe && !changed[e] && 128 * saving <= InterEntryCost()))
                continue;
            book.entry[e] = mean;
            changed[e] = true;
        }
    };
    refine(m_v1, v1Cells, m_work.v1.changed);
    refine(m_v4, v4Cells, m_work.v4.changed);
}

// A keyframe sends only the entries in use, renumbered from 0.
void StripEncoder::CompactCodebooks() {
    StripWork& w = m_work;
    const auto compact = [](Codebook& book, EntryFlags& flags, uint8_t* map) {
        Codebook packed;
        int next = 0;
        for (int e = 0; e < kCodebookSize; ++e) {
            if (!flags.used[e])
                continue;
            map[e] = static_cast<uint8_t>(next);
            packed.entry[next] = book.entry[e];
            packed.defined[next] = true;
            flags.send[next] = true;
            ++next;
        }
        book = packed;
    };
    uint8_t v1Map[kCodebookSize] = {};
    uint8_t v4Map[kCodebookSize] = {};
    compact(m_v1, w.v1, v1Map);
    compact(m_v4, w.v4, v4Map);
    for (uint32_t b : w.coded) {
        if (w.mode[b] == Mode::V1)
            w.v1Index[b] = v1Map[w.v1Index[b]];
        else if (w.mode[b] == Mode::V4)
            for (int k = 0; k < 4; ++k)
                w.v4Index[b * 4 + k] = v4Map[w.v4Index[b * 4 + k]];
    }
}

// Changes that no block uses are not worth sending: those entries go back to what the decoder
// holds.
void StripEncoder::DropUnusedChanges(const Codebook& previousV1, const Codebook& previousV4) {
    const auto settle = [](Codebook& book, const Codebook& previous, EntryFlags& flags) {
        for (int e = 0; e < kCodebookSize; ++e) {
            if (!flags.changed[e])
                continue;
            if (flags.used[e]) {
                flags.send[e] = true;
            } else {
                book.entry[e] = previous.entry[e];
                book.defined[e] = previous.defined[e];
            }
        }
    };
    settle(m_v1, previousV1, m_work.v1);
    settle(m_v4, previousV4, m_work.v4);
}

// The strip's header, its two codebook chunks and the chunk of its blocks' codes.
void StripEncoder::WriteStrip(std::vector<uint8_t>& packet) {
    const StripWork& w = m_work;
    const bool keyframe = w.keyframe;
    PacketWriter writer(packet);
    const size_t header = writer.Reserve(12);
    WriteCodebook(writer, m_v4, keyframe, w.v4.send, 0x20);
    WriteCodebook(writer, m_v1, keyframe, w.v1.send, 0x22);
    const size_t chunk = writer.BeginChunk();
    FlagWriter flags(writer);
    for (size_t b = 0; b < m_means.size(); ++b) {
        const Mode mode = w.mode[b];
        if (!keyframe) {
            flags.Bit(mode != Mode::Skip);
            if (mode == Mode::Skip)
                continue;
        }
        flags.Bit(mode == Mode::V4);
        if (mode == Mode::V1) {
            writer.Byte(w.v1Index[b]);
        } else {
            for (int k = 0; k < 4; ++k)
                writer.Byte(w.v4Index[b * 4 + k]);
        }
    }
    writer.EndChunk(chunk, keyframe ? 0x30 : 0x31);
    writer.PutByte(header, keyframe ? 0x10 : 0x11);
    writer.PutBe24(header + 1, static_cast<unsigned>(packet.size() - header));
    writer.PutBe16(header + 4, 0); // top 0: placed below the previous strip
    writer.PutBe16(header + 6, 0);
    writer.PutBe16(header + 8, static_cast<unsigned>(m_height));
    writer.PutBe16(header + 10, static_cast<unsigned>(m_size.paddedWidth));
}

void StripEncoder::Reconstruction(uint8_t* rgb, ptrdiff_t stride) const {
    VectorsToRgb(m_recon.data(), m_size, rgb + ptrdiff_t(m_top) * stride, stride);
}

// What the decoder now shows of the strip; skipped blocks keep what they had.
void StripEncoder::ReconstructStrip() {
    const StripWork& w = m_work;
    for (size_t b = 0; b < m_means.size(); ++b) {
        if (w.mode[b] == Mode::V1) {
            const Vec6& e = m_v1.entry[w.v1Index[b]];
            for (int k = 0; k < 4; ++k)
                m_recon[b * 4 + k] = Vec6{{e.c[k], e.c[k], e.c[k], e.c[k], e.c[4], e.c[5]}};
        } else if (w.mode[b] == Mode::V4) {
            for (int k = 0; k < 4; ++k)
                m_recon[b * 4 + k] = m_v4.entry[w.v4Index[b * 4 + k]];
        }
    }
}

void StripEncoder::WriteCodebook(PacketWriter& writer, const Codebook& book, bool keyframe,
                                 const bool* send, uint8_t fullId) {
    int last = -1;
    bool bGrey = true;
    for (int e = 0; e < kCodebookSize; ++e) {
        if (!send[e])
            continue;
        last = e;
        bGrey = bGrey && book.entry[e].c[4] == 0 && book.entry[e].c[5] == 0;
    }
    bGrey = bGrey && last >= 0;
    // Empty chunks are kept: some old decoders expect both codebook chunks in every strip.
    const size_t chunk = writer.BeginChunk();
    const auto entry = [&](const Vec6& v) {
        for (int c = 0; c < (bGrey ? 4 : 6); ++c)
            writer.Byte(static_cast<uint8_t>(v.c[c]));
    };
    if (keyframe) {
        for (int e = 0; e <= last; ++e)
            entry(book.entry[e]);
    } else {
        FlagWriter flags(writer);
        for (int e = 0; e <= last; ++e) {
            flags.Bit(send[e]);
            if (send[e])
                entry(book.entry[e]);
        }
    }
    writer.EndChunk(chunk, static_cast<uint8_t>(fullId + (keyframe ? 0 : 1) + (bGrey ? 4 : 0)));
}

} // namespace platform::media::cinepak
