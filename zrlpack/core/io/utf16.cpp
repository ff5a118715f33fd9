/*
 * Converts text between UTF-8 and UTF-16 code units. Utf8ToUtf16 decodes strictly and gives up on
 * the whole string at the first malformed sequence; ToUtf16 turns that failure into a PackError.
 * Utf16ToUtf8Lossy joins surrogate pairs, replaces lone halves with U+FFFD, and passes each code
 * point to AppendUtf8. That helper encodes it in one to four bytes, chosen by range.
 */
#include "io/utf16.h"

#include "packerror.h"

namespace zrlpack::io {
namespace {

// Callers pass only code points up to U+10FFFF. Example: U+00E9 takes the two-byte branch,
// 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) = 0xA9.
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

} // namespace

std::optional<std::u16string> Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    // Each UTF-8 sequence yields at most as many UTF-16 units as it has bytes (4 bytes give 2
    // units), so this reserve is never too small.
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        size_t length = 0;
        char32_t c = 0;
        char32_t minimum = 0;
        // The lead byte's high bits give the sequence length, and the mask keeps its payload bits.
        // `minimum` is the smallest code point that needs that length, so overlong forms can be
        // rejected below.
        if (lead < 0x80) {
            length = 1;
            c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            c = lead & 0x1F;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            c = lead & 0x0F;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            c = lead & 0x07;
            minimum = 0x10000;
        } else {
            return std::nullopt;
        }
        // The sequence would run past the end of the input.
        if (utf8.size() - i < length) return std::nullopt;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            c = (c << 6) | (next & 0x3F);
        }
        // Example: C0 80 decodes to 0, which is below the two-byte minimum 0x80, so it is rejected
        // as overlong. Leads F5..F7 decode above 0x10FFFF and fail here too.
        if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
        // Example: U+1F600 minus 0x10000 is 0xF600. 0xF600>>10 = 0x3D gives 0xD83D, and
        // 0xF600&0x3FF = 0x200 gives 0xDE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 | (c >> 10));
            out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += length;
    }
    return out;
}

std::string Utf16ToUtf8Lossy(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t c = utf16[i];
        // A high surrogate followed by a low one forms one code point, and both units are
        // consumed.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::u16string ToUtf16(std::string_view utf8, const std::string& what) {
    std::optional<std::u16string> text = Utf8ToUtf16(utf8);
    if (!text) throw PackError(what + ": not valid UTF-8");
    return std::move(*text);
}

} // namespace zrlpack::io
