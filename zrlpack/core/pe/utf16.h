// UTF-8 to UTF-16 for resource strings.
#pragma once

#include <string>
#include <string_view>

namespace zrlpack::pe {

// PackError "<what>: not valid UTF-8" for malformed input (overlong forms,
// surrogates, truncated sequences).
std::u16string Utf8ToUtf16(std::string_view utf8, const std::string& what);

} // namespace zrlpack::pe
