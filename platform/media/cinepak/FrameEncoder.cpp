/*
 * Cuts a picture into full-width strips, has a StripEncoder code each one, and joins their bytes
 * behind a ten-byte frame header. The constructor fixes the strip layout for the encoder's
 * lifetime. Encode may run the strips in parallel, since each writes to its own buffer, and joins
 * them in picture order afterwards. The run state shared by the strips changes only once a frame
 * is complete, and Restart clears it together with theirs.
 */
#include "platform/media/cinepak/FrameEncoder.h"

#include "platform/media/cinepak/BitstreamWriter.h"

#include <algorithm>

namespace platform::media::cinepak {

namespace {

// Block rows in the tallest strip of a picture this many block rows down, in this many strips
// of rows shared out evenly.
int TallestStrip(int blocksDown, int strips) {
    // Rounds up: 10 block rows in 3 strips give (10 + 2) / 3 = 4, matching the constructor's split
    // into 3, 3 and 4.
    return (blocksDown + strips - 1) / strips;
}

} // namespace

int StripCount(int width, int height) {
    const CodedSize size = CodedSize::Of(width, height);
    const int down = size.BlocksDown();
    int strips = std::min(kMinStrips, down);
    while (strips < std::min(kMaxStrips, down) &&
           LargestStripBytes(size_t(TallestStrip(down, strips)) * size_t(size.BlocksAcross()),
                             true) > kMaxStripBytes)
        ++strips;
    return std::max(strips, 1);
}

bool CanEncodeSize(int width, int height) {
    // 65532 is the largest multiple of four that fits the header's 16-bit fields; 65533 would be
    // padded to 65536.
    if (width <= 0 || height <= 0 || width > 65532 || height > 65532)
        return false;
    const CodedSize size = CodedSize::Of(width, height);
    const size_t blocks = size_t(TallestStrip(size.BlocksDown(), StripCount(width, height))) *
                          size_t(size.BlocksAcross());
    return LargestStripBytes(blocks, false) <= kMaxStripBytes;
}

FrameEncoder::FrameEncoder(int width, int height, int lambda)
    : m_size(CodedSize::Of(width, height)) {
    const int down = m_size.BlocksDown();
    const int strips = StripCount(width, height);
    for (int i = 0; i < strips; ++i) {
        // Each strip starts where the previous one ends, so the rounding leaves no gap or overlap
        // and the last strip ends at the bottom row.
        const int first = down * i / strips;
        const int next = down * (i + 1) / strips;
        m_strips.emplace_back(m_size, first * 4, (next - first) * 4, lambda, strips);
    }
    m_stripPackets.resize(m_strips.size());
}

void FrameEncoder::Restart() {
    m_bStarted = false;
    m_interFramesCoded = 0;
    for (StripEncoder& strip : m_strips)
        strip.Restart();
}

bool FrameEncoder::Encode(const uint8_t* rgb, ptrdiff_t stride, bool keyframe,
                          std::vector<uint8_t>& packet, const std::atomic<bool>* cancel,
                          SharedParts* helpers) {
    if (!m_bStarted)
        keyframe = true;
    std::atomic<bool> bCancelled{false};
    const auto codeStrip = [&](int i) {
        // Checked once per strip, so a cancelled frame can leave some strips a frame ahead of
        // others; only Restart brings them back in step.
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            bCancelled.store(true, std::memory_order_relaxed);
            return;
        }
        m_strips[size_t(i)].Encode(rgb, stride, keyframe, m_interFramesCoded,
                                   m_stripPackets[size_t(i)]);
    };
    const int count = static_cast<int>(m_strips.size());
    if (helpers) {
        helpers->Run(count, codeStrip);
    } else {
        for (int i = 0; i < count; ++i)
            codeStrip(i);
    }
    if (bCancelled.load())
        return false;

    packet.clear();
    PacketWriter writer(packet);
    const size_t header = writer.Reserve(10);
    for (const std::vector<uint8_t>& strip : m_stripPackets)
        packet.insert(packet.end(), strip.begin(), strip.end());
    // Inter frames keep each strip's own codebooks (flag bit 0); on a keyframe every strip
    // sends its own anyway.
    writer.PutByte(header, keyframe ? 0 : 1);
    // Written last because the size counts the header and all strips.
    writer.PutBe24(header + 1, static_cast<unsigned>(packet.size()));
    writer.PutBe16(header + 4, static_cast<unsigned>(m_size.paddedWidth));
    writer.PutBe16(header + 6, static_cast<unsigned>(m_size.paddedHeight));
    writer.PutBe16(header + 8, static_cast<unsigned>(m_strips.size()));
    m_bStarted = true;
    // Strips see the count before this update, so the first inter frame after a keyframe is coded
    // with 0.
    m_interFramesCoded = keyframe ? 0 : m_interFramesCoded + 1;
    return true;
}

void FrameEncoder::Reconstruction(uint8_t* rgb, ptrdiff_t stride) const {
    for (const StripEncoder& strip : m_strips)
        strip.Reconstruction(rgb, stride);
}

} // namespace platform::media::cinepak
