/*
 * Converts paths between bytes and UTF-16 so that even bytes that are not UTF-8 survive the round
 * trip. PathTextOf decodes one sequence at a time and carries a byte as a raw-byte unit where
 * DecodeUtf8 reports length 0; PathBytesOf turns such units back into bytes and encodes the rest.
 * The round trip depends on the decoder being strict: an overlong form, if accepted, would be
 * written back as different, shorter bytes.
 */
#include "platform/base/PathForm.h"

#include <utility>

namespace platform {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void AppendUtf16(std::u16string& out, char32_t c) {
    if (c >= 0x10000) {
        out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
        out += static_cast<char16_t>(c);
    }
}

// The code point of the well-formed UTF-8 sequence at bytes[at] and its length; length 0 when
// the bytes there are not one.
std::pair<char32_t, std::size_t> DecodeUtf8(std::string_view bytes, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return {lead, 1};
    std::size_t length;
    char32_t c;
    // Narrowed below for four leads: after E0 and F0 a lower byte would be overlong, after ED a
    // higher one would encode a surrogate, after F4 it would pass U+10FFFF.
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return {0, 0};
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (at + length > bytes.size())
        return {0, 0};
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char next = byte(at + k);
        if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF))
            return {0, 0};
        // E2 82 AC goes from 0x02 to 0x82 to 0x20AC.
        c = (c << 6) | (next & 0x3F);
    }
    return {c, length};
}

} // namespace

std::string PathBytesOf(std::u16string_view path) {
    std::string out;
    out.reserve(path.size() * 3);
    for (std::size_t k = 0; k < path.size(); ++k) {
        const char16_t unit = path[k];
        // Pairs must be tested before raw bytes, since a pair's second half can lie in the
        // raw-byte range: D83D DC80 is U+1F480, not a stray unit and byte 80.
        if (IsHighSurrogate(unit) && k + 1 < path.size() && IsLowSurrogate(path[k + 1])) {
            AppendUtf8(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) +
                                (char32_t{path[k + 1]} - 0xDC00));
            ++k;
        } else if (IsRawByteUnit(unit)) {
            out += static_cast<char>(unit - kRawByteBase);
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

std::u16string PathTextOf(std::string_view bytes) {
    std::u16string text;
    text.reserve(bytes.size());
    for (std::size_t k = 0; k < bytes.size();) {
        const auto [c, length] = DecodeUtf8(bytes, k);
        if (length == 0) {
            // Only one byte is consumed, so a good character after a broken lead is kept: E2 41
            // becomes U+DCE2 and 'A'. ASCII always decodes, so the byte here is at least 0x80.
            text += static_cast<char16_t>(kRawByteBase + static_cast<unsigned char>(bytes[k]));
            ++k;
            continue;
        }
        AppendUtf16(text, c);
        k += length;
    }
    return text;
}

} // namespace platform
