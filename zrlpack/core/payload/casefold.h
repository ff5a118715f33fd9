// The key under which Windows sees two names as the same file: names that
// differ only in case share one place on disk.
#pragma once

#include <string>
#include <string_view>

namespace zrlpack::payload {

// Upper-cases the letters whose case Windows folds: ASCII, Latin-1, Latin
// Extended-A, Greek, Cyrillic and fullwidth Latin. Other characters stay.
std::u16string CaseFoldKey(std::u16string_view name);

} // namespace zrlpack::payload
