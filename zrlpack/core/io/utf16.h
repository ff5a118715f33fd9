// UTF-8 <-> UTF-16 code units, the form 7z archives and Windows store names in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zrlpack::io {

// Nothing when `utf8` is not well-formed UTF-8 (overlong forms, surrogates and
// values above U+10FFFF included).
std::optional<std::u16string> Utf8ToUtf16(std::string_view utf8);

// The same, or PackError "<what>: not valid UTF-8".
std::u16string ToUtf16(std::string_view utf8, const std::string& what);

// Lone surrogates become U+FFFD: for names shown in messages.
std::string Utf16ToUtf8Lossy(std::u16string_view utf16);

} // namespace zrlpack::io
