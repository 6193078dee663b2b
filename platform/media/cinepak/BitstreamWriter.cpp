/*
 * Appends big-endian fields to a byte vector and patches earlier ones by offset, because chunk
 * sizes and flag words are settled only after later bytes are written.
 */
#include "platform/media/cinepak/BitstreamWriter.h"

namespace platform::media::cinepak {

void PacketWriter::Be16(unsigned value) {
    PutBe16(Reserve(2), value);
}

void PacketWriter::Be24(unsigned value) {
    PutBe24(Reserve(3), value);
}

size_t PacketWriter::Reserve(size_t bytes) {
    const size_t at = m_out.size();
    m_out.resize(at + bytes);
    return at;
}

void PacketWriter::PutBe16(size_t at, unsigned value) {
    m_out[at] = static_cast<uint8_t>(value >> 8);
    m_out[at + 1] = static_cast<uint8_t>(value);
}

void PacketWriter::PutBe24(size_t at, unsigned value) {
    m_out[at] = static_cast<uint8_t>(value >> 16);
    PutBe16(at + 1, value & 0xFFFF);
}

void PacketWriter::PutBe32(size_t at, uint32_t value) {
    PutBe16(at, value >> 16);
    PutBe16(at + 2, value & 0xFFFF);
}

void PacketWriter::EndChunk(size_t start, uint8_t id) {
    // A chunk begun at 10 with the data ending at 30 gets size 20.
    m_out[start] = id;
    PutBe24(start + 1, static_cast<unsigned>(m_out.size() - start));
}

void FlagWriter::Bit(bool set) {
    if (m_nBitsLeft == 0) {
        m_wordAt = m_writer.Reserve(4);
        m_word = 0;
        m_nBitsLeft = 32;
    }
    --m_nBitsLeft;
    // A clear bit needs no write, because Reserve left the word zeroed. The first bit of a word is
    // 0x80000000.
    if (set) {
        m_word |= 1u << m_nBitsLeft;
        m_writer.PutBe32(m_wordAt, m_word);
    }
}

} // namespace platform::media::cinepak
