// The fuzz build's case folding for entry names: each code unit through
// towupper (the C locale's ASCII rule). The installer asks the system's
// invariant locale (payload/casefold.cpp); only which names count as the same
// place differs, never the shape of the result (one unit per unit).
#include "casefold.h"

#include <cwctype>

namespace zrl::payload {

void UpperCaseInvariant(std::wstring_view text, std::wstring& out) {
    out.assign(text);
    for (wchar_t& c : out) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
}

} // namespace zrl::payload
