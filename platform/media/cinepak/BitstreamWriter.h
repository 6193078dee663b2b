// Byte-level writing of Cinepak packets: big-endian fields, chunks whose 24-bit size counts
// their own header, and the flag words of codebook and vector chunks. The decoder reads a flag
// word only when it needs its first bit, so a word is placed right where that happens, and
// the two bits of one block may fall into two words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::media::cinepak {

class PacketWriter {
public:
    explicit PacketWriter(std::vector<uint8_t>& out) : m_out(out) {}

    size_t Position() const { return m_out.size(); }
    void Byte(uint8_t value) { m_out.push_back(value); }
    void Be16(unsigned value);
    void Be24(unsigned value);
    // Room for a header of this many bytes, filled in later with PutBe24 and friends.
    size_t Reserve(size_t bytes);
    void PutByte(size_t at, uint8_t value) { m_out[at] = value; }
    void PutBe16(size_t at, unsigned value);
    void PutBe24(size_t at, unsigned value);
    void PutBe32(size_t at, uint32_t value);

    // Starts a chunk; End writes its id and size (header included).
    size_t BeginChunk() { return Reserve(4); }
    void EndChunk(size_t start, uint8_t id);

private:
    std::vector<uint8_t>& m_out;
};

// The flag bits of one chunk, most significant bit first.
class FlagWriter {
public:
    explicit FlagWriter(PacketWriter& writer) : m_writer(writer) {}
    void Bit(bool set);

private:
    PacketWriter& m_writer;
    size_t m_wordAt = 0;
    uint32_t m_word = 0;
    int m_nBitsLeft = 0;
};

} // namespace platform::media::cinepak
