// Names compared without regard to case, as the file system compares them.
#pragma once

#include <string>
#include <string_view>

namespace zrl::payload {

// `text` upper-cased unit by unit with the invariant locale, into `out` (same length).
void UpperCaseInvariant(std::wstring_view text, std::wstring& out);

} // namespace zrl::payload
