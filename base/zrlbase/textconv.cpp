// Encoding conversions over MultiByteToWideChar / WideCharToMultiByte.
#include "textconv.h"

namespace zrl {

std::wstring ToWide(std::string_view bytes, UINT codePage) {
    if (bytes.empty()) return {};
    const int size = static_cast<int>(bytes.size());
    // The first call, with no output buffer, returns the units needed. The explicit length means
    // no terminator is counted and embedded NULs survive.
    int count = ::MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
    // Zero means the conversion failed, and the result is empty.
    if (count <= 0) return {};
    std::wstring text(static_cast<size_t>(count), L'\0');
    ::MultiByteToWideChar(codePage, 0, bytes.data(), size, text.data(), count);
    return text;
}

std::string FromWide(std::wstring_view text, UINT codePage) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    // Same two-pass measure-then-fill as ToWide.
    int count = ::WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (count <= 0) return {};
    std::string bytes(static_cast<size_t>(count), '\0');
    ::WideCharToMultiByte(codePage, 0, text.data(), size, bytes.data(), count, nullptr, nullptr);
    return bytes;
}

std::wstring ToHex(const unsigned char* bytes, size_t count) {
    static const wchar_t kDigits[] = L"0123456789abcdef";
    std::wstring text;
    text.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        // High nibble first: byte 0x3c gives 3 then c.
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

} // namespace zrl
