/*
 * Writes a tiled HEIF picture box by box around a single tile that libvips encodes. HeifGrid saves
 * that tile to a work file, and CodedTile walks its boxes to lift out the coded bytes and the
 * decoder configuration. Big, Box and FullBox then assemble a new container in which the tile
 * items share those bytes. Item locations count from the start of the file, so the meta box is
 * built once to learn its size and again with the real offsets.
 */
#include "tests/pixkit/HeifGrid.h"

#include <QFile>
#include <cstdint>
#include <vips/vips8>

namespace pixkit_testing {

namespace {

// Big-endian, as box fields are stored. The caller must keep at + size within bytes and size at
// most 8.
uint64_t ReadBig(const QByteArray& bytes, qsizetype at, int size) {
    uint64_t value = 0;
    for (int i = 0; i < size; ++i)
        value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

// Offsets into the whole file: start is at the size field, body just past the header, end one past
// the last byte. An end of 0 marks a box that was not found.
struct BoxAt {
    QByteArray type;
    qsizetype start = 0, body = 0, end = 0;
};

// The boxes in [from, to) of an ISO base media file.
QList<BoxAt> Boxes(const QByteArray& bytes, qsizetype from, qsizetype to) {
    QList<BoxAt> boxes;
    while (from + 8 <= to) {
        BoxAt box{bytes.mid(from + 4, 4), from, from + 8, 0};
        uint64_t size = ReadBig(bytes, from, 4);
        // A size of 1 means that a 64-bit size follows the type, which pushes the body out to 16
        // bytes; a size of 0 means that the box runs to the end of its parent.
        if (size == 1) {
            size = ReadBig(bytes, from + 8, 8);
            box.body = from + 16;
        } else if (size == 0) {
            size = uint64_t(to - from);
        }
        box.end = from + qsizetype(size);
        boxes.append(box);
        from = box.end;
    }
    return boxes;
}

BoxAt Find(const QList<BoxAt>& boxes, const char* type) {
    for (const BoxAt& box : boxes)
        if (box.type == type)
            return box;
    return {};
}

// The coded data of a single-picture HEIF file's primary item, and its decoder configuration
// box (hvcC) whole.
bool CodedTile(const QByteArray& file, QByteArray& data, QByteArray& configuration) {
    const BoxAt meta = Find(Boxes(file, 0, file.size()), "meta");
    if (meta.end == 0)
        return false;
    // meta carries four bytes of version and flags before its children; iprp and ipco below have
    // none, so their children start right at the body.
    const QList<BoxAt> inMeta = Boxes(file, meta.body + 4, meta.end);
    const BoxAt pitm = Find(inMeta, "pitm");
    const BoxAt iloc = Find(inMeta, "iloc");
    const BoxAt iprp = Find(inMeta, "iprp");
    if (pitm.end == 0 || iloc.end == 0 || iprp.end == 0)
        return false;
    const uint64_t primary = ReadBig(file, pitm.body + 4, 2);
    qsizetype at = iloc.body;
    const int version = static_cast<uint8_t>(file[at]);
    at += 4;
    // Two bytes hold four field widths, a nibble each: 0x44 0x00 gives four-byte offsets and
    // lengths, and no base or index.
    const int offsetSize = static_cast<uint8_t>(file[at]) >> 4;
    const int lengthSize = static_cast<uint8_t>(file[at]) & 15;
    const int baseSize = static_cast<uint8_t>(file[at + 1]) >> 4;
    const int indexSize = version >= 1 ? static_cast<uint8_t>(file[at + 1]) & 15 : 0;
    at += 2;
    const int idSize = version < 2 ? 2 : 4;
    const uint64_t items = ReadBig(file, at, idSize);
    at += idSize;
    // Reads a field and steps past it. A width of 0 means the field is absent and counts as 0.
    auto next = [&](int size) {
        const uint64_t value = size ? ReadBig(file, at, size) : 0;
        at += size;
        return value;
    };
    for (uint64_t i = 0; i < items; ++i) {
        const uint64_t id = next(idSize);
        if (version >= 1)
            next(2); // construction method
        next(2);     // data reference
        const uint64_t base = next(baseSize);
        const uint64_t extents = next(2);
        // The fields are read for other items too, since only that moves the position on to the
        // next entry.
        for (uint64_t e = 0; e < extents; ++e) {
            next(indexSize);
            const uint64_t offset = next(offsetSize);
            const uint64_t length = next(lengthSize);
            if (id == primary)
                data = file.mid(qsizetype(base + offset), qsizetype(length));
        }
    }
    const BoxAt ipco = Find(Boxes(file, iprp.body, iprp.end), "ipco");
    const BoxAt hvcC = Find(Boxes(file, ipco.body, ipco.end), "hvcC");
    // Taken from start, header included, so that it can be placed in the new ipco as it is.
    // Without an ipco or hvcC the range is empty and the result is false.
    configuration = file.mid(hvcC.start, hvcC.end - hvcC.start);
    return !data.isEmpty() && !configuration.isEmpty();
}

// Big-endian, keeping only the low size bytes: Big(640, 2) is 0x02 0x80.
QByteArray Big(uint64_t value, int size) {
    QByteArray bytes(size, '\0');
    for (int i = size - 1; i >= 0; --i, value >>= 8)
        bytes[i] = static_cast<char>(value & 0xFF);
    return bytes;
}

// The stored size counts the eight header bytes too; type must have four characters.
QByteArray Box(const char* type, const QByteArray& body) {
    return Big(uint64_t(8 + body.size()), 4) + QByteArray(type, 4) + body;
}

// Version goes in the top byte and flags in the lower three: version 2 with flags 1 is 0x02000001.
QByteArray FullBox(const char* type, int version, int flags, const QByteArray& body) {
    return Box(type, Big(uint64_t(version) << 24 | uint64_t(flags), 4) + body);
}

} // namespace

// Item numbers and the picture's sides are stored in two bytes, and rows and columns less one in a
// single byte, so neither may exceed 256.
QByteArray HeifGrid(const QString& workFolder, int columns, int rows, int tileSide, int width,
                    int height, const QByteArray& exif) {
    using vips::VImage;
    // A tile with some detail, so that its coded data is a real picture's.
    const QString tilePath = workFolder + "/grid-tile.heic";
    // zone gives values from -1 to 1, so these become 28 to 228 and fit a byte.
    const VImage zone = VImage::zone(tileSide, tileSide).linear(100, 128).cast(VIPS_FORMAT_UCHAR);
    zone.bandjoin({zone, zone})
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
        .heifsave(QFile::encodeName(tilePath).constData(), VImage::option()->set("Q", 30));
    QFile tileFile(tilePath);
    if (!tileFile.open(QIODevice::ReadOnly))
        return {};
    const QByteArray tile = tileFile.readAll();
    tileFile.remove();
    QByteArray data, configuration;
    if (!CodedTile(tile, data, configuration))
        return {};

    const int tiles = columns * rows;
    // For 3 x 2 tiles, the tiles are 1 to 6, the grid 7 and the EXIF block 8.
    const int grid = tiles + 1;    // item numbers: the tiles 1 to tiles, then the grid
    const int exifItem = grid + 1; // and the EXIF block, when there is one
    const int items = exif.isEmpty() ? grid : exifItem;
    // An EXIF item starts with the offset of its TIFF header within it.
    const QByteArray exifData = exif.isEmpty() ? QByteArray() : Big(0, 4) + exif;
    const QByteArray ftyp = Box("ftyp", QByteArray("heic") + Big(0, 4) + "mif1heic");
    const QByteArray hdlr = FullBox("hdlr", 0, 0, Big(0, 4) + "pict" + QByteArray(13, '\0'));
    const QByteArray pitm = FullBox("pitm", 0, 0, Big(uint64_t(grid), 2));
    QByteArray entries;
    for (int i = 1; i <= tiles; ++i) // hidden: a tile is no picture of its own
        entries += FullBox("infe", 2, 1, Big(uint64_t(i), 2) + Big(0, 2) + "hvc1" + '\0');
    entries += FullBox("infe", 2, 0, Big(uint64_t(grid), 2) + Big(0, 2) + "grid" + '\0');
    if (!exif.isEmpty())
        entries += FullBox("infe", 2, 1, Big(uint64_t(exifItem), 2) + Big(0, 2) + "Exif" + '\0');
    const QByteArray iinf = FullBox("iinf", 0, 0, Big(uint64_t(items), 2) + entries);
    // The grid takes its tiles in the order listed here, row by row from the top left.
    QByteArray references = Big(uint64_t(grid), 2) + Big(uint64_t(tiles), 2);
    for (int i = 1; i <= tiles; ++i)
        references += Big(uint64_t(i), 2);
    QByteArray referenceBoxes = Box("dimg", references);
    if (!exif.isEmpty()) // the EXIF block describes the grid
        referenceBoxes +=
            Box("cdsc", Big(uint64_t(exifItem), 2) + Big(1, 2) + Big(uint64_t(grid), 2));
    const QByteArray iref = FullBox("iref", 0, 0, referenceBoxes);
    const QByteArray ipco = Box(
        "ipco", configuration +
                    FullBox("ispe", 0, 0, Big(uint64_t(tileSide), 4) + Big(uint64_t(tileSide), 4)) +
                    FullBox("ispe", 0, 0, Big(uint64_t(width), 4) + Big(uint64_t(height), 4)));
    // Properties by number: 1 the decoder configuration (essential), 2 the tile's size, 3 the
    // grid's.
    QByteArray associations = Big(uint64_t(grid), 4);
    // Each entry is an item number, a count of properties and one byte per property, whose top bit
    // marks it essential: 0x81 is property 1, essential.
    for (int i = 1; i <= tiles; ++i)
        associations += Big(uint64_t(i), 2) + Big(2, 1) + Big(0x81, 1) + Big(0x02, 1);
    associations += Big(uint64_t(grid), 2) + Big(1, 1) + Big(0x03, 1);
    const QByteArray iprp = Box("iprp", ipco + FullBox("ipma", 0, 0, associations));
    // Zero flags mean two-byte sides. 3 x 2 tiles cropped to 640 x 480 give 00 00 01 02 02 80 01
    // E0.
    const QByteArray descriptor = Big(0, 1) + Big(0, 1) + Big(uint64_t(rows - 1), 1) +
                                  Big(uint64_t(columns - 1), 1) + Big(uint64_t(width), 2) +
                                  Big(uint64_t(height), 2);

    // Every tile points at the one coded tile in the media data; the grid's descriptor follows it.
    auto meta = [&](qsizetype mediaData) {
        // mediaData is where the mdat box starts; its header takes eight bytes.
        const uint64_t tileAt = uint64_t(mediaData + 8);
        const uint64_t descriptorAt = tileAt + uint64_t(data.size());
        QByteArray locations = Big(0x44, 1) + Big(0, 1) + Big(uint64_t(items), 2);
        for (int i = 1; i <= tiles; ++i)
            locations += Big(uint64_t(i), 2) + Big(0, 2) + Big(1, 2) + Big(tileAt, 4) +
                         Big(uint64_t(data.size()), 4);
        locations += Big(uint64_t(grid), 2) + Big(0, 2) + Big(1, 2) + Big(descriptorAt, 4) +
                     Big(uint64_t(descriptor.size()), 4);
        // These offsets must follow the order in which mdat is joined below: tile, descriptor,
        // EXIF.
        if (!exif.isEmpty())
            locations += Big(uint64_t(exifItem), 2) + Big(0, 2) + Big(1, 2) +
                         Big(descriptorAt + uint64_t(descriptor.size()), 4) +
                         Big(uint64_t(exifData.size()), 4);
        return FullBox("meta", 0, 0,
                       hdlr + pitm + FullBox("iloc", 0, 0, locations) + iinf + iref + iprp);
    };
    // Offsets are four bytes wide whatever their value, so this trial box is exactly as long as
    // the final one.
    const QByteArray sized = meta(0);
    return ftyp + meta(ftyp.size() + sized.size()) + Box("mdat", data + descriptor + exifData);
}

} // namespace pixkit_testing
