#include "pixkit/XmpLocationText.h"

#include <cctype>
#include <cstring>
#include <string_view>

namespace pixkit {

namespace {

bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' ||
           c == ':';
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The length of the qualified XMP name at `at` when its property tells where the picture was
// taken, else 0. The name must end there: "photoshop:CityCode" is not "photoshop:City".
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
    for (const std::string_view prefix : kGpsPrefixes) {
        if (name.starts_with(prefix) && name.find(':', prefix.size()) == std::string_view::npos)
            return name.size();
    }
    return 0;
}

// Every attribute NAME="..." (or '...') of a location name, with the space before it, as spaces.
std::string BlankLocationAttributes(const std::string& text) {
    std::string out = text;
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
                        out.replace(i, close + 1 - i, close + 1 - i, ' ');
                        i = close + 1;
                        continue;
                    }
                }
            }
        }
        ++i;
    }
    return out;
}

// Every element of a location name as spaces: an empty one, or one with its content up to its
// own end tag, however deeply the same name nests inside it.
std::string BlankLocationElements(const std::string& text) {
    std::string out = text;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t length = text[i] == '<' ? LocationNameLength(text, i + 1) : 0;
        if (!length) {
            ++i;
            continue;
        }
        const std::string name = text.substr(i + 1, length);
        const std::size_t tagEnd = text.find('>', i);
        if (tagEnd == std::string::npos) {
            // A packet cut short: the rest goes with it.
            out.replace(i, text.size() - i, text.size() - i, ' ');
            break;
        }
        std::size_t at = tagEnd + 1;
        if (text[tagEnd - 1] != '/') {
            int depth = 1;
            while (depth > 0 && at < text.size()) {
                const std::size_t next = text.find('<', at);
                const std::size_t end =
                    next == std::string::npos ? std::string::npos : text.find('>', next);
                if (end == std::string::npos) {
                    at = text.size();
                    break;
                }
                const bool closing = text.compare(next + 1, 1, "/") == 0;
                const std::size_t nameAt = next + (closing ? 2 : 1);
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
        }
        out.replace(i, at - i, at - i, ' ');
        i = at;
    }
    return out;
}

} // namespace

std::string XmpLocationBlanked(const std::string& xmp) {
    return BlankLocationElements(BlankLocationAttributes(xmp));
}

} // namespace pixkit
