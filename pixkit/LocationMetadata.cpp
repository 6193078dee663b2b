#include "pixkit/LocationMetadata.h"

#include <cctype>
#include <cstring>
#include <glib.h>
#include <string_view>
#include <vector>

namespace pixkit {

namespace {

// libvips names the fields of the EXIF GPS directory "exif-ifd3-<tag>".
constexpr char kGpsFieldPrefix[] = "exif-ifd3-";
constexpr char kXmpField[] = "xmp-data";

bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' ||
           c == ':';
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The length of the qualified XMP name at `at` when its property tells where the picture was
// taken (any GPS property of the exif schemas, a place name of the IPTC and Photoshop schemas),
// else 0. The name must end there: "photoshop:CityCode" is not "photoshop:City".
std::size_t LocationNameLength(const std::string& text, std::size_t at) {
    static const char* const kExact[] = {
        "photoshop:City",
        "photoshop:State",
        "photoshop:Country",
        "Iptc4xmpCore:Location",
        "Iptc4xmpCore:CountryCode",
        "Iptc4xmpExt:LocationShown",
        "Iptc4xmpExt:LocationCreated",
    };
    static const char* const kGpsPrefixes[] = {"exif:GPS", "exifEX:GPS"};
    std::size_t end = at;
    while (end < text.size() && IsNameChar(text[end]))
        ++end;
    const std::string_view name(text.data() + at, end - at);
    for (const char* exact : kExact) {
        if (name == exact)
            return name.size();
    }
    for (const char* prefix : kGpsPrefixes) {
        if (name.size() >= std::strlen(prefix) && name.substr(0, std::strlen(prefix)) == prefix &&
            name.find(':', std::strlen(prefix)) == std::string_view::npos)
            return name.size();
    }
    return 0;
}

// Removes every attribute NAME="..." (or '...') of a location name, with the space before it.
std::string WithoutLocationAttributes(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (IsSpace(text[i])) {
            std::size_t name = i;
            while (name < text.size() && IsSpace(text[name]))
                ++name;
            const std::size_t length = LocationNameLength(text, name);
            std::size_t at = name + length;
            while (length && at < text.size() && IsSpace(text[at]))
                ++at;
            if (length && at < text.size() && text[at] == '=') {
                ++at;
                while (at < text.size() && IsSpace(text[at]))
                    ++at;
                if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
                    const std::size_t close = text.find(text[at], at + 1);
                    if (close != std::string::npos) {
                        i = close + 1;
                        continue;
                    }
                }
            }
        }
        out += text[i++];
    }
    return out;
}

// Removes every element of a location name: an empty one, or one with its content up to its own
// end tag, however deeply the same name nests inside it.
std::string WithoutLocationElements(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t length = text[i] == '<' ? LocationNameLength(text, i + 1) : 0;
        if (length) {
            const std::string name = text.substr(i + 1, length);
            const std::size_t tagEnd = text.find('>', i);
            if (tagEnd == std::string::npos)
                break; // a packet cut short: the rest goes with it
            if (text[tagEnd - 1] == '/') {
                i = tagEnd + 1;
                continue;
            }
            int depth = 1;
            std::size_t at = tagEnd + 1;
            while (depth > 0 && at < text.size()) {
                const std::size_t next = text.find('<', at);
                if (next == std::string::npos) {
                    at = text.size();
                    break;
                }
                const bool closing = text.compare(next + 1, 1, "/") == 0;
                const std::size_t nameAt = next + (closing ? 2 : 1);
                const std::size_t end = text.find('>', next);
                if (end == std::string::npos) {
                    at = text.size();
                    break;
                }
                if (text.compare(nameAt, name.size(), name) == 0 &&
                    (nameAt + name.size() >= text.size() ||
                     !IsNameChar(text[nameAt + name.size()]))) {
                    if (closing)
                        --depth;
                    else if (text[end - 1] != '/')
                        ++depth;
                }
                at = end + 1;
            }
            i = at;
            continue;
        }
        out += text[i++];
    }
    return out;
}

} // namespace

std::string XmpWithoutLocation(const std::string& xmp) {
    return WithoutLocationElements(WithoutLocationAttributes(xmp));
}

vips::VImage WithoutLocation(const vips::VImage& image) {
    vips::VImage out = image.copy();
    std::vector<std::string> gpsFields;
    gchar** fields = vips_image_get_fields(out.get_image());
    for (gchar** field = fields; *field; ++field) {
        if (std::strncmp(*field, kGpsFieldPrefix, sizeof(kGpsFieldPrefix) - 1) == 0)
            gpsFields.emplace_back(*field);
    }
    g_strfreev(fields);
    for (const std::string& field : gpsFields)
        out.remove(field.c_str());

    if (vips_image_get_typeof(out.get_image(), kXmpField) != 0) {
        const void* data = nullptr;
        size_t length = 0;
        if (vips_image_get_blob(out.get_image(), kXmpField, &data, &length) == 0 && data) {
            const std::string xmp(static_cast<const char*>(data), length);
            const std::string cleaned = XmpWithoutLocation(xmp);
            if (cleaned != xmp)
                vips_image_set_blob_copy(out.get_image(), kXmpField, cleaned.data(),
                                         cleaned.size());
        }
    }
    return out;
}

} // namespace pixkit
