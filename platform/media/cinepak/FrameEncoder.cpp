#include "platform/media/cinepak/FrameEncoder.h"

#include "platform/media/cinepak/BitstreamWriter.h"

#include <algorithm>
#include <climits>

namespace platform::media::cinepak {

namespace {

// Training samples per strip and pass: a keyframe trains on more, and several times.
constexpr size_t kKeyV1Samples = 4096;
constexpr size_t kKeyV4Samples = 8192;
constexpr size_t kInterV1Samples = 1024;
constexpr size_t kInterV4Samples = 2048;
constexpr int kFreshPasses = 4;
constexpr int kKeyPasses = 2;
constexpr int kInterPasses = 1;
constexpr int kKeyRounds = 2;
constexpr int kInterRounds = 2;
// An entry sent in a partial update: six bytes and its flag bit.
constexpr int64_t kEntryBits = 6 * 8 + 1;
// Bits of a block: keyframe V1 / V4 (flag + indices), inter skip / V1 / V4.
constexpr int64_t kKeyV1Bits = 9;
constexpr int64_t kKeyV4Bits = 33;
constexpr int64_t kSkipBits = 1;
constexpr int64_t kInterV1Bits = 10;
constexpr int64_t kInterV4Bits = 34;
constexpr int kStrips = 3;

// Error of coding a block's four 2x2 vectors with one V1 entry.
int32_t V1Error(const Vec6* block, const Vec6& entry) {
    int32_t sum = 0;
    for (int k = 0; k < 4; ++k) {
        for (int j = 0; j < 4; ++j) {
            const int32_t d = block[k].c[j] - entry.c[k];
            sum += d * d;
        }
        const int32_t du = block[k].c[4] - entry.c[4];
        const int32_t dv = block[k].c[5] - entry.c[5];
        sum += du * du + dv * dv;
    }
    return sum;
}

int32_t HalfRound(int32_t sum4) {
    return sum4 >= 0 ? (sum4 + 2) / 4 : -((-sum4 + 2) / 4);
}

} // namespace

bool CanEncodeSize(int width, int height) {
    if (width <= 0 || height <= 0 || width > 65532 || height > 65532)
        return false;
    const CodedSize size = CodedSize::Of(width, height);
    // Worst case per block: four index bytes and two flag bits, within the 24-bit length.
    return int64_t(size.BlockCount()) * 17 / 4 + 64 * 1024 < (int64_t(1) << 24);
}

FrameEncoder::FrameEncoder(int width, int height, int lambda)
    : m_size(CodedSize::Of(width, height)), m_lambda(std::max(1, lambda)) {
    const int down = m_size.BlocksDown();
    const int across = m_size.BlocksAcross();
    const int strips = std::min(kStrips, down);
    for (int i = 0; i < strips; ++i) {
        const int first = down * i / strips;
        const int next = down * (i + 1) / strips;
        Strip strip;
        strip.firstBlock = first * across;
        strip.blockCount = (next - first) * across;
        strip.height = (next - first) * 4;
        m_strips.push_back(strip);
    }
    const size_t blocks = static_cast<size_t>(m_size.BlockCount());
    m_input.resize(blocks * 4);
    m_means.resize(blocks);
    m_recon.resize(blocks * 4);
}

void FrameEncoder::Restart() {
    m_bStarted = false;
    for (Strip& strip : m_strips) {
        strip.v1 = Codebook{};
        strip.v4 = Codebook{};
    }
}

bool FrameEncoder::Encode(const uint8_t* rgb, ptrdiff_t stride, bool keyframe,
                          std::vector<uint8_t>& packet, const std::atomic<bool>* cancel) {
    if (!m_bStarted)
        keyframe = true;
    RgbToVectors(rgb, stride, m_size, m_input.data());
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
    PacketWriter writer(packet);
    const size_t header = writer.Reserve(10);
    for (Strip& strip : m_strips) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            return false;
        EncodeStrip(strip, keyframe, packet);
    }
    // Inter frames keep each strip's own codebooks (flag bit 0); on a keyframe every strip
    // sends its own anyway.
    writer.PutByte(header, keyframe ? 0 : 1);
    writer.PutBe24(header + 1, static_cast<unsigned>(packet.size()));
    writer.PutBe16(header + 4, static_cast<unsigned>(m_size.paddedWidth));
    writer.PutBe16(header + 6, static_cast<unsigned>(m_size.paddedHeight));
    writer.PutBe16(header + 8, static_cast<unsigned>(m_strips.size()));
    m_bStarted = true;
    return true;
}

void FrameEncoder::Reconstruction(uint8_t* rgb, ptrdiff_t stride) const {
    VectorsToRgb(m_recon.data(), m_size, rgb, stride);
}

void FrameEncoder::TrainV1(Strip& strip, bool keyframe, bool* changed) {
    const Vec6* means = &m_means[static_cast<size_t>(strip.firstBlock)];
    const size_t limit = keyframe ? kKeyV1Samples : kInterV1Samples;
    const size_t step = std::max<size_t>(1, (m_coded.size() + limit - 1) / limit);
    m_samples.clear();
    for (size_t i = 0; i < m_coded.size(); i += step)
        m_samples.push_back(means[m_coded[i]]);
    const bool bFresh = strip.v1.DefinedCount() == 0;
    if (keyframe && bFresh)
        SeedEvenly(strip.v1, m_samples);
    // A mean stands for four pixels (or four chroma samples) of the block.
    const TrainingRules rules{!keyframe, m_lambda * kEntryBits, static_cast<int>(4 * step)};
    const int passes = keyframe ? (bFresh ? kFreshPasses : kKeyPasses) : kInterPasses;
    for (int p = 0; p < passes; ++p)
        LloydPass(strip.v1, m_samples, rules, m_scratch, changed);
}

void FrameEncoder::TrainV4(Strip& strip, bool keyframe, bool* changed) {
    const Vec6* input = &m_input[static_cast<size_t>(strip.firstBlock) * 4];
    const size_t limit = (keyframe ? kKeyV4Samples : kInterV4Samples) / 4;
    const size_t step = std::max<size_t>(1, (m_needV4.size() + limit - 1) / limit);
    m_samples.clear();
    for (size_t i = 0; i < m_needV4.size(); i += step)
        m_samples.insert(m_samples.end(), input + m_needV4[i] * 4, input + m_needV4[i] * 4 + 4);
    const bool bFresh = strip.v4.DefinedCount() == 0;
    if (keyframe && bFresh)
        SeedEvenly(strip.v4, m_samples);
    const TrainingRules rules{!keyframe, m_lambda * kEntryBits, static_cast<int>(step)};
    const int passes = keyframe ? (bFresh ? kFreshPasses : kKeyPasses) : kInterPasses;
    for (int p = 0; p < passes; ++p)
        LloydPass(strip.v4, m_samples, rules, m_scratch, changed);
}

void FrameEncoder::EncodeStrip(Strip& strip, bool keyframe, std::vector<uint8_t>& packet) {
    const size_t blocks = static_cast<size_t>(strip.blockCount);
    const size_t base = static_cast<size_t>(strip.firstBlock);
    const Vec6* input = &m_input[base * 4];
    const Vec6* means = &m_means[base];
    Vec6* recon = &m_recon[base * 4];
    const int64_t lambda = m_lambda;
    m_mode.assign(blocks, Mode::Skip);
    m_skipError.assign(blocks, 0);
    m_v1Error.assign(blocks, -1);
    m_v4Error.assign(blocks, -1);
    m_v1Index.assign(blocks, 0);
    m_v4Index.assign(blocks * 4, 0);

    // Blocks whose skip error no code can beat stay as they are without a search.
    m_coded.clear();
    for (size_t b = 0; b < blocks; ++b) {
        if (!keyframe) {
            int32_t error = 0;
            for (int k = 0; k < 4; ++k)
                error += Distance(input[b * 4 + k], recon[b * 4 + k]);
            m_skipError[b] = error;
            if (128 * int64_t(error) <= (kInterV1Bits - kSkipBits) * lambda)
                continue;
        }
        m_coded.push_back(static_cast<uint32_t>(b));
    }

    const Codebook previousV1 = strip.v1;
    const Codebook previousV4 = strip.v4;
    bool v1Changed[kCodebookSize] = {};
    bool v4Changed[kCodebookSize] = {};
    SearchBook& search = m_scratch.search;

    TrainV1(strip, keyframe, v1Changed);
    strip.v1.BuildSearch(&search);
    const bool bHaveV1 = search.Count() > 0;
    if (bHaveV1 && !m_coded.empty()) {
        m_queries.clear();
        for (uint32_t b : m_coded)
            m_queries.push_back(means[b]);
        m_foundIndex.resize(m_queries.size());
        m_foundDistance.resize(m_queries.size());
        search.FindNearest(m_queries.data(), m_queries.size(), m_foundIndex.data(),
                           m_foundDistance.data());
        for (size_t i = 0; i < m_coded.size(); ++i) {
            const uint32_t b = m_coded[i];
            m_v1Index[b] = m_foundIndex[i];
            m_v1Error[b] = V1Error(input + b * 4, strip.v1.entry[m_foundIndex[i]]);
        }
    }

    const int64_t v1Bits = keyframe ? kKeyV1Bits : kInterV1Bits;
    const int64_t v4Bits = keyframe ? kKeyV4Bits : kInterV4Bits;
    const auto v1Score = [&](size_t b) {
        return m_v1Error[b] < 0 ? INT64_MAX : 128 * int64_t(m_v1Error[b]) + lambda * v1Bits;
    };
    const auto skipScore = [&](size_t b) {
        return keyframe ? INT64_MAX : 128 * int64_t(m_skipError[b]) + lambda * kSkipBits;
    };

    // V4 can only win where the best other choice costs more than V4's bits alone.
    m_needV4.clear();
    for (uint32_t b : m_coded)
        if (std::min(v1Score(b), skipScore(b)) > lambda * v4Bits)
            m_needV4.push_back(b);
    TrainV4(strip, keyframe, v4Changed);
    bool v1Used[kCodebookSize] = {};
    bool v4Used[kCodebookSize] = {};
    const auto refine = [&](Codebook& book, const CellSums* cells, bool* changed) {
        for (int e = 0; e < kCodebookSize; ++e) {
            if (cells[e].count == 0)
                continue;
            const Vec6 mean = MeanOf(cells[e]);
            const int64_t saving = Saving(cells[e], book.entry[e], mean);
            if (saving <= 0 || (!keyframe && !changed[e] && 128 * saving <= lambda * kEntryBits))
                continue;
            book.entry[e] = mean;
            changed[e] = true;
        }
    };
    // Choices and entries settle in turns: each round searches V4 entries, picks every block's
    // code, then moves the entries in use to the mean of what they code, which can only lower
    // the error with the choices fixed. On inter frames a move must pay for itself unless the
    // entry is sent anyway.
    const int rounds = keyframe ? kKeyRounds : kInterRounds;
    for (int round = 0; round < rounds; ++round) {
        if (round > 0) {
            // The V1 entries have moved: their blocks' errors with them.
            for (uint32_t b : m_coded)
                if (m_v1Error[b] >= 0)
                    m_v1Error[b] = V1Error(input + b * 4, strip.v1.entry[m_v1Index[b]]);
        }
        strip.v4.BuildSearch(&search);
        if (search.Count() > 0 && !m_needV4.empty()) {
            m_queries.clear();
            for (uint32_t b : m_needV4)
                m_queries.insert(m_queries.end(), input + b * 4, input + b * 4 + 4);
            m_foundIndex.resize(m_queries.size());
            m_foundDistance.resize(m_queries.size());
            search.FindNearest(m_queries.data(), m_queries.size(), m_foundIndex.data(),
                               m_foundDistance.data());
            for (size_t i = 0; i < m_needV4.size(); ++i) {
                const uint32_t b = m_needV4[i];
                int32_t error = 0;
                for (int k = 0; k < 4; ++k) {
                    m_v4Index[b * 4 + k] = m_foundIndex[i * 4 + k];
                    error += m_foundDistance[i * 4 + k];
                }
                m_v4Error[b] = error;
            }
        }

        std::fill(v1Used, v1Used + kCodebookSize, false);
        std::fill(v4Used, v4Used + kCodebookSize, false);
        for (uint32_t b : m_coded) {
            const int64_t skip = skipScore(b);
            const int64_t v1 = v1Score(b);
            const int64_t v4 =
                m_v4Error[b] < 0 ? INT64_MAX : 128 * int64_t(m_v4Error[b]) + lambda * v4Bits;
            Mode mode = Mode::Skip;
            if (v1 < skip || (keyframe && v1 != INT64_MAX))
                mode = Mode::V1;
            if (v4 < std::min(skip, v1))
                mode = Mode::V4;
            m_mode[b] = mode;
            if (mode == Mode::V1)
                v1Used[m_v1Index[b]] = true;
            else if (mode == Mode::V4)
                for (int k = 0; k < 4; ++k)
                    v4Used[m_v4Index[b * 4 + k]] = true;
        }

        // With every block's choice made, each entry in use moves to the mean of what it codes,
        // which can only lower the error. On inter frames the move must pay for itself unless the
        // entry is sent anyway.
        CellSums v1Cells[kCodebookSize];
        CellSums v4Cells[kCodebookSize];
        for (uint32_t b : m_coded) {
            if (m_mode[b] == Mode::V4) {
                for (int k = 0; k < 4; ++k)
                    v4Cells[m_v4Index[b * 4 + k]].Add(input[b * 4 + k]);
            } else if (m_mode[b] == Mode::V1) {
                // Each component of a V1 entry covers four samples of the block.
                CellSums& cell = v1Cells[m_v1Index[b]];
                for (int k = 0; k < 4; ++k) {
                    const Vec6& v = input[b * 4 + k];
                    cell.sum[k] += v.c[0] + v.c[1] + v.c[2] + v.c[3];
                    cell.sum[4] += v.c[4];
                    cell.sum[5] += v.c[5];
                }
                cell.count += 4;
            }
        }
        refine(strip.v1, v1Cells, v1Changed);
        refine(strip.v4, v4Cells, v4Changed);
    }

    bool v1Send[kCodebookSize] = {};
    bool v4Send[kCodebookSize] = {};
    if (keyframe) {
        // A keyframe sends only the entries in use, renumbered from 0.
        const auto compact = [](Codebook& book, const bool* used, uint8_t* map, bool* send) {
            Codebook packed;
            int next = 0;
            for (int e = 0; e < kCodebookSize; ++e) {
                if (!used[e])
                    continue;
                map[e] = static_cast<uint8_t>(next);
                packed.entry[next] = book.entry[e];
                packed.defined[next] = true;
                send[next] = true;
                ++next;
            }
            book = packed;
        };
        uint8_t v1Map[kCodebookSize] = {};
        uint8_t v4Map[kCodebookSize] = {};
        compact(strip.v1, v1Used, v1Map, v1Send);
        compact(strip.v4, v4Used, v4Map, v4Send);
        for (uint32_t b : m_coded) {
            if (m_mode[b] == Mode::V1)
                m_v1Index[b] = v1Map[m_v1Index[b]];
            else if (m_mode[b] == Mode::V4)
                for (int k = 0; k < 4; ++k)
                    m_v4Index[b * 4 + k] = v4Map[m_v4Index[b * 4 + k]];
        }
    } else {
        // Changes that no block uses are not worth sending.
        const auto settle = [](Codebook& book, const Codebook& previous, const bool* changed,
                               const bool* used, bool* send) {
            for (int e = 0; e < kCodebookSize; ++e) {
                if (!changed[e])
                    continue;
                if (used[e]) {
                    send[e] = true;
                } else {
                    book.entry[e] = previous.entry[e];
                    book.defined[e] = previous.defined[e];
                }
            }
        };
        settle(strip.v1, previousV1, v1Changed, v1Used, v1Send);
        settle(strip.v4, previousV4, v4Changed, v4Used, v4Send);
    }

    PacketWriter writer(packet);
    const size_t header = writer.Reserve(12);
    WriteCodebook(writer, strip.v4, keyframe, v4Send, 0x20);
    WriteCodebook(writer, strip.v1, keyframe, v1Send, 0x22);
    const size_t chunk = writer.BeginChunk();
    FlagWriter flags(writer);
    for (size_t b = 0; b < blocks; ++b) {
        const Mode mode = m_mode[b];
        if (!keyframe) {
            flags.Bit(mode != Mode::Skip);
            if (mode == Mode::Skip)
                continue;
        }
        flags.Bit(mode == Mode::V4);
        if (mode == Mode::V1) {
            writer.Byte(m_v1Index[b]);
        } else {
            for (int k = 0; k < 4; ++k)
                writer.Byte(m_v4Index[b * 4 + k]);
        }
    }
    writer.EndChunk(chunk, keyframe ? 0x30 : 0x31);
    writer.PutByte(header, keyframe ? 0x10 : 0x11);
    writer.PutBe24(header + 1, static_cast<unsigned>(packet.size() - header));
    writer.PutBe16(header + 4, 0); // top 0: placed below the previous strip
    writer.PutBe16(header + 6, 0);
    writer.PutBe16(header + 8, static_cast<unsigned>(strip.height));
    writer.PutBe16(header + 10, static_cast<unsigned>(m_size.paddedWidth));

    for (size_t b = 0; b < blocks; ++b) {
        if (m_mode[b] == Mode::V1) {
            const Vec6& e = strip.v1.entry[m_v1Index[b]];
            for (int k = 0; k < 4; ++k)
                recon[b * 4 + k] = Vec6{{e.c[k], e.c[k], e.c[k], e.c[k], e.c[4], e.c[5]}};
        } else if (m_mode[b] == Mode::V4) {
            for (int k = 0; k < 4; ++k)
                recon[b * 4 + k] = strip.v4.entry[m_v4Index[b * 4 + k]];
        }
    }
}

void FrameEncoder::WriteCodebook(PacketWriter& writer, const Codebook& book, bool keyframe,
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
