// UTF-8 <-> path through char8_t, which std::filesystem converts to the
// platform's native encoding (bytes on Linux, UTF-16 on Windows).
#include "io/utf8path.h"

#include "io/utf16.h"

namespace zrlpack::io {

std::filesystem::path PathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string PathToUtf8(const std::filesystem::path& path) {
    if constexpr (sizeof(std::filesystem::path::value_type) == sizeof(char16_t)) {
        // Windows: the native form is UTF-16 and may hold lone surrogates.
        const auto generic = path.generic_wstring();
        return Utf16ToUtf8Lossy(std::u16string(generic.begin(), generic.end()));
    } else {
        const std::u8string text = path.generic_u8string();
        return std::string(text.begin(), text.end());
    }
}

} // namespace zrlpack::io
