/*
 * Decodes UTF-8 into UTF-16 one sequence at a time. The lead byte sets the length, the payload
 * bits and the smallest code point that length may encode, and each continuation byte adds six
 * bits. Code points above U+FFFF become surrogate pairs, and any malformed sequence throws through
 * fail.
 */
#include "pe/utf16.h"

#include "packerror.h"

namespace zrlpack::pe {

std::u16string Utf8ToUtf16(std::string_view utf8, const std::string& what)
{
    std::u16string out;
    size_t i = 0;
    const auto fail = [&what]() -> void { throw PackError(what + ": not valid UTF-8"); };
    while (i < utf8.size()) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        size_t length = 1;
        char32_t code = lead;
        char32_t minimum = 0;
        if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4, code = lead & 0x07, minimum = 0x10000;
        } else if (lead >= 0xe0) {
            length = 3, code = lead & 0x0f, minimum = 0x800;
        } else if (lead >= 0xc2 && lead < 0xe0) {
            length = 2, code = lead & 0x1f, minimum = 0x80;
        } else if (lead >= 0x80) {
            fail();
        }
        // Lead bytes 0xf5 and up fall into the three-byte branch above and are rejected here, as
        // is a sequence cut off by the end of the input.
        if (lead >= 0xf5 || i + length > utf8.size())
            fail();
        for (size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(utf8[i + k]);
            if ((next & 0xc0) != 0x80)
                fail();
            code = (code << 6) | (next & 0x3f);
        }
        if (code < minimum || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            fail();
        // For example, U+1F600 leaves 0xF600 after subtracting 0x10000, which gives the units
        // 0xD83D and then 0xDE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            out += static_cast<char16_t>(0xd800 + (code >> 10));
            out += static_cast<char16_t>(0xdc00 + (code & 0x3ff));
        } else {
            out += static_cast<char16_t>(code);
        }
        i += length;
    }
    return out;
}

} // namespace zrlpack::pe
