// Upper-casing through the system's invariant locale.
#include "casefold.h"

#include <windows.h>

namespace zrl::payload {

void UpperCaseInvariant(std::wstring_view text, std::wstring& out) {
    // The copy gives `out` the input's length, so the mapping writes in place; an empty input
    // returns before a zero-length call.
    out.assign(text);
    if (out.empty()) return;
    ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.data(), static_cast<int>(text.size()),
                    out.data(), static_cast<int>(out.size()), nullptr, nullptr, 0);
}

} // namespace zrl::payload
