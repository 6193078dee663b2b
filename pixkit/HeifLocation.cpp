/*
 * Walks a HEIF file's nested boxes down to the byte ranges of its EXIF and XMP items, then blanks
 * the location inside those ranges or tells whether blanking would change them. Both public
 * functions start from MetadataItems, which pairs each item that iinf marks as metadata with the
 * range iloc gives for it. Boxes and extents are absolute offsets into the file rather than copies
 * of bytes, so they hold for the output copy too, as long as no edit changes a length.
 */
#include "pixkit/HeifLocation.h"

#include "pixkit/ExifLocationBlank.h"
#include "pixkit/XmpLocationText.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace pixkit {

namespace {

// Bytes of the file read big-endian, each read checked against the end of what it lies in.
class Reader {
public:
    Reader(std::string_view data, std::size_t at, std::size_t end)
        : m_data(data), m_at(at), m_end(end) {}
    // Compares with what is left instead of adding to m_at, so a huge count from the file cannot
    // wrap round; the first test keeps the subtraction from going below zero.
    bool Has(std::size_t bytes) const { return m_at <= m_end && bytes <= m_end - m_at; }
    // Unchecked: the caller asks Has first. Bytes 01 02 give 1 << 8 | 2 = 258; a count of zero
    // gives 0 and moves nothing, which iloc's absent fields rely on.
    uint64_t Number(std::size_t bytes) {
        uint64_t value = 0;
        for (std::size_t i = 0; i < bytes; ++i)
            value = value << 8 | static_cast<unsigned char>(m_data[m_at + i]);
        m_at += bytes;
        return value;
    }
    bool Read(std::size_t bytes, uint64_t& value) {
        if (!Has(bytes))
            return false;
        value = Number(bytes);
        return true;
    }
    bool Skip(std::size_t bytes) {
        if (!Has(bytes))
            return false;
        m_at += bytes;
        return true;
    }
    // A zero-terminated text, its terminator passed.
    bool Text(std::string& text) {
        // The search runs over the whole file, so a terminator found beyond m_end belongs to
        // something else and is refused.
        const std::size_t zero = m_data.find('\0', m_at);
        if (zero == std::string_view::npos || zero >= m_end)
            return false;
        text = std::string(m_data.substr(m_at, zero - m_at));
        m_at = zero + 1;
        return true;
    }
    std::size_t At() const { return m_at; }
    std::size_t End() const { return m_end; }

private:
    std::string_view m_data;
    std::size_t m_at;
    std::size_t m_end;
};

struct Box {
    std::string type;
    std::size_t payload = 0; // where its content starts
    std::size_t end = 0;     // where it ends
};

// The boxes that follow one another from `at` to `end`.
bool Children(std::string_view data, std::size_t at, std::size_t end, std::vector<Box>& boxes) {
    while (at < end) {
        Reader r(data, at, end);
        uint64_t size = 0, type = 0;
        if (!r.Read(4, size) || !r.Read(4, type))
            return false;
        // Size 1 means that the real size follows the type in eight bytes, making the header 16
        // bytes long instead of 8.
        if (size == 1 && !r.Read(8, size))
            return false;
        if (size == 0)
            size = end - at;
        // The size counts the header as well. A smaller one would put the payload past the box's
        // end, and zero progress could loop forever; a larger one would reach out of the parent.
        if (size < r.At() - at || size > end - at)
            return false;
        Box box;
        box.type = std::string(data.substr(at + 4, 4));
        box.payload = r.At();
        box.end = at + static_cast<std::size_t>(size);
        boxes.push_back(box);
        at = box.end;
    }
    return true;
}

// The first match wins. The pointer leads into the vector, so it holds only while that vector
// lives and does not grow.
const Box* Find(const std::vector<Box>& boxes, const char* type) {
    for (const Box& box : boxes)
        if (box.type == type)
            return &box;
    return nullptr;
}

struct ItemInfo {
    uint32_t id = 0;
    bool exif = false;
    bool xmp = false;
};

bool ReadItemInfos(std::string_view data, const Box& iinf, std::vector<ItemInfo>& items) {
    Reader r(data, iinf.payload, iinf.end);
    uint64_t versionFlags = 0, count = 0;
    // The top byte is the version, which sets the width of the count. The count is read only to
    // get past it: the entries are found by walking boxes up to iinf's end.
    if (!r.Read(4, versionFlags) || !r.Read(versionFlags >> 24 == 0 ? 2 : 4, count))
        return false;
    std::vector<Box> entries;
    if (!Children(data, r.At(), iinf.end, entries))
        return false;
    for (const Box& entry : entries) {
        if (entry.type != "infe")
            continue;
        Reader e(data, entry.payload, entry.end);
        uint64_t version = 0, id = 0, type = 0;
        if (!e.Read(4, version))
            return false;
        version >>= 24;
        if (version < 2)
            continue; // no item type: no metadata item
        if (!e.Read(version == 2 ? 2 : 4, id) || !e.Skip(2) || !e.Read(4, type))
            return false;
        ItemInfo info;
        info.id = static_cast<uint32_t>(id);
        info.exif = type == 0x45786966; // 'Exif'
        if (type == 0x6d696d65) {       // 'mime'
            std::string name, contentType;
            // The name is read only because the content type comes after it.
            if (!e.Text(name) || !e.Text(contentType))
                return false;
            info.xmp = contentType == "application/rdf+xml";
        }
        if (info.exif || info.xmp)
            items.push_back(info);
    }
    return true;
}

struct Extent {
    std::size_t at = 0;
    std::size_t length = 0;
};

// Where the item's one extent lies in the file: in the file itself, or in the meta box's idat.
bool ItemExtent(std::string_view data, const Box& iloc, const Box* idat, uint32_t wanted,
                Extent& extent) {
    Reader r(data, iloc.payload, iloc.end);
    uint64_t versionFlags = 0, sizes = 0, more = 0, count = 0;
    if (!r.Read(4, versionFlags) || !r.Read(1, sizes) || !r.Read(1, more))
        return false;
    const auto version = static_cast<int>(versionFlags >> 24);
    if (version > 2)
        return false;
    // Each half byte is a field width in bytes: 0x44 means four-byte offsets and four-byte
    // lengths. A width of zero leaves the field out, and it then reads as 0.
    const std::size_t offsetSize = sizes >> 4, lengthSize = sizes & 15, baseSize = more >> 4;
    const std::size_t indexSize = version >= 1 ? more & 15 : 0;
    if (!r.Read(version < 2 ? 2 : 4, count))
        return false;
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t id = 0, method = 0, base = 0, extents = 0;
        if (!r.Read(version < 2 ? 2 : 4, id))
            return false;
        if (version >= 1 && !r.Read(2, method))
            return false;
        // The low four bits say what offsets count from: 0 the file, 1 the idat payload, 2 another
        // item. Version 0 has no such field and stays at 0.
        method &= 15;
        if (!r.Skip(2) || !r.Read(baseSize, base) || !r.Read(2, extents))
            return false;
        std::vector<Extent> pieces;
        // Read even for items that are not wanted: entries vary in length, so the next one is
        // found only by passing all of this one's extents.
        for (uint64_t e = 0; e < extents; ++e) {
            uint64_t index = 0, offset = 0, length = 0;
            if (!r.Read(indexSize, index) || !r.Read(offsetSize, offset) ||
                !r.Read(lengthSize, length))
                return false;
            pieces.push_back(
                {static_cast<std::size_t>(base + offset), static_cast<std::size_t>(length)});
        }
        if (id != wanted)
            continue;
        if (pieces.size() != 1 || method > 1 || (method == 1 && !idat))
            return false;
        const std::size_t start = method == 1 ? idat->payload : 0;
        const std::size_t end = method == 1 ? idat->end : data.size();
        extent = pieces[0];
        // The offset is still relative here and is checked before the start is added. With idat
        // content from 500 to 900, offset 100 and length 0 become position 600 and length 300.
        if (extent.at > end - start)
            return false;
        extent.at += start;
        if (extent.length == 0)
            extent.length = end - extent.at; // to the end of what holds it
        return extent.length <= end - extent.at;
    }
    return false;
}

// Where the file's EXIF and XMP items lie; false when its boxes or items cannot be followed.
bool MetadataItems(std::string_view file, std::vector<std::pair<ItemInfo, Extent>>& found) {
    std::vector<Box> top;
    if (!Children(file, 0, file.size(), top))
        return false;
    const Box* meta = Find(top, "meta");
    if (!meta || meta->end - meta->payload < 4)
        return false;
    std::vector<Box> inMeta;
    // The meta box opens with four bytes of version and flags, and its child boxes start after
    // them.
    if (!Children(file, meta->payload + 4, meta->end, inMeta))
        return false;
    const Box* iinf = Find(inMeta, "iinf");
    const Box* iloc = Find(inMeta, "iloc");
    std::vector<ItemInfo> items;
    if (!iinf || !iloc || !ReadItemInfos(file, *iinf, items))
        return false;
    for (const ItemInfo& item : items) {
        Extent extent;
        // One item that cannot be located fails the whole file, while a file that lists no EXIF or
        // XMP item succeeds with nothing found.
        if (!ItemExtent(file, *iloc, Find(inMeta, "idat"), item.id, extent))
            return false;
        found.emplace_back(item, extent);
    }
    return true;
}

// The EXIF item's block: after four bytes that say where its TIFF header starts after them.
bool ExifBlock(std::string_view file, const Extent& extent, std::size_t& at, std::size_t& size) {
    // For an extent at 1000 of length 200 whose first four bytes hold 6, the block starts at 1000
    // + 4 + 6 = 1010 and is 190 bytes long.
    Reader r(file, extent.at, extent.at + extent.length);
    uint64_t headerOffset = 0;
    if (!r.Read(4, headerOffset) || !r.Skip(static_cast<std::size_t>(headerOffset)))
        return false;
    at = r.At();
    size = r.End() - r.At();
    return true;
}

} // namespace

std::optional<std::string> HeifWithoutLocation(std::string_view file) {
    std::vector<std::pair<ItemInfo, Extent>> items;
    if (!MetadataItems(file, items))
        return std::nullopt;
    std::string out(file);
    for (const auto& [item, extent] : items) {
        if (item.exif) {
            std::size_t at = 0, size = 0;
            // A failure here drops the copy, so a half blanked block never reaches the caller.
            if (!ExifBlock(out, extent, at, size) ||
                !BlankExifLocation(reinterpret_cast<unsigned char*>(out.data()) + at, size))
                return std::nullopt;
        }
        if (item.xmp) {
            const std::string blanked = XmpLocationBlanked(out.substr(extent.at, extent.length));
            // The replacement must be as long as the extent, or the offsets in iloc and the
            // extents still to be handled would point to the wrong bytes.
            out.replace(extent.at, extent.length, blanked);
        }
    }
    return out;
}

bool HeifCarriesLocation(std::string_view file) {
    std::vector<std::pair<ItemInfo, Extent>> items;
    if (!MetadataItems(file, items))
        return false;
    for (const auto& [item, extent] : items) {
        std::size_t at = 0, size = 0;
        // An EXIF item whose block cannot be located counts as telling a location, unlike a file
        // whose boxes cannot be followed, which gives false above.
        if (item.exif &&
            (!ExifBlock(file, extent, at, size) ||
             ExifCarriesLocation(reinterpret_cast<const unsigned char*>(file.data()) + at, size)))
            return true;
        if (item.xmp) {
            const std::string xmp(file.substr(extent.at, extent.length));
            // Blanking text that is already blanked must change nothing: WithoutLocation runs this
            // check on its own result and gives up the copy when it returns true.
            if (XmpLocationBlanked(xmp) != xmp)
                return true;
        }
    }
    return false;
}

} // namespace pixkit
