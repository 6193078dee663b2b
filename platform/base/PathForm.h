#pragma once
// The one rule between the text of a path and the bytes the file system holds for it. Plain
// C++, free of Qt, so that every layer, the imaging library included, converts paths alike.

#include <string>
#include <string_view>

namespace platform {

// A byte b that is not part of well-formed UTF-8 stands in a path's text as the lone surrogate
// U+DC00 + b, always in U+DC80..U+DCFF.
inline constexpr char16_t kRawByteBase = 0xDC00;

constexpr bool IsRawByteUnit(char16_t unit) {
    return unit >= kRawByteBase + 0x80 && unit <= kRawByteBase + 0xFF;
}

// The bytes of a path's text: UTF-8, each raw-byte unit back as its byte, any other lone
// surrogate as U+FFFD (it stands for no byte). Every byte string comes back exactly from the
// text PathTextOf makes of it.
std::string PathBytesOf(std::u16string_view path);

// The text of a path's bytes: UTF-8 decoded (overlong forms, encoded surrogates and values past
// U+10FFFF are not UTF-8), each other byte as its raw-byte unit.
std::u16string PathTextOf(std::string_view bytes);

} // namespace platform
