// The AVI header walk at the very end of a file: a chunk that ends exactly where the file ends
// fits, one byte more is refused, and a header cut short ends the walk as the reader gives up.
#include "platform/media/RiffChunks.h"

#include <QByteArray>
#include <cstring>
#include <gtest/gtest.h>

namespace {

QByteArray Le32(uint32_t value) {
    const char bytes[4] = {char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
    return QByteArray(bytes, 4);
}

QByteArray ChunkHead(const char* id, uint32_t claimed) {
    return QByteArray(id, 4) + Le32(claimed);
}

QByteArray Chunk(const char* id, const QByteArray& data) {
    return ChunkHead(id, uint32_t(data.size())) + data;
}

QByteArray Riff(const QByteArray& chunks) {
    return "RIFF" + Le32(uint32_t(4 + chunks.size())) + "AVI " + chunks;
}

// The header lists of a file with one sound stream, then `tail`: the file ends with it.
QByteArray SoundHeaderThen(const QByteArray& tail) {
    QByteArray main(56, '\0');
    main.replace(24, 4, Le32(1));
    QByteArray stream(56, '\0');
    stream.replace(0, 4, "auds");
    const QByteArray strl = "strl" + Chunk("strh", stream);
    return Riff(ChunkHead("LIST", uint32_t(4 + 64 + 8 + strl.size())) + "hdrl" +
                Chunk("avih", main) + Chunk("LIST", strl) + tail);
}

bool Fits(const QByteArray& file) {
    const auto read = [&file](int64_t pos, unsigned char* buffer, int count) {
        std::memcpy(buffer, file.constData() + pos, size_t(count));
        return count;
    };
    namespace riff = platform::media::riff;
    return riff::HeaderChunksFit<riff::kFollowedReaderMajor>(read, file.size(), 100);
}

TEST(HeaderWalkTest, AChunkMayEndExactlyAtTheEndOfTheFileAndNoFurther) {
    const struct {
        const char* what;
        QByteArray file;
        bool fits;
    } cases[] = {
        {"a name that ends with the file", SoundHeaderThen(ChunkHead("strn", 6) + "a name"), true},
        {"a name one byte longer than the file", SoundHeaderThen(ChunkHead("strn", 7) + "a name"),
         false},
        {"an odd name whose padding byte lies past the end",
         SoundHeaderThen(ChunkHead("strn", 5) + "named"), true},
        {"an unknown chunk that ends with the file", SoundHeaderThen(ChunkHead("JUNK", 4) + "junk"),
         true},
        {"an unknown chunk one byte longer", SoundHeaderThen(ChunkHead("JUNK", 5) + "junk"), false},
        {"an empty chunk whose header ends with the file", SoundHeaderThen(ChunkHead("strn", 0)),
         true},
        {"a chunk header that ends with the file and claims a byte",
         SoundHeaderThen(ChunkHead("strn", 1)), false},
        {"a chunk header one byte short", SoundHeaderThen(ChunkHead("strn", 1).left(7)), true},
        {"a list that ends with the file", SoundHeaderThen(ChunkHead("LIST", 4) + "odml"), true},
        {"a list one byte longer", SoundHeaderThen(ChunkHead("LIST", 5) + "odml"), false},
        {"a list whose type is cut short", SoundHeaderThen(ChunkHead("LIST", 9) + "odm"), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Fits(c.file), c.fits) << c.what;
}

} // namespace
