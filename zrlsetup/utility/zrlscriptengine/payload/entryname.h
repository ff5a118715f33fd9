// The rule that keeps every archive entry inside the destination folder.
#pragma once

#include <string_view>

namespace zrl::payload {

// True when `name` (components separated by '/' or '\') names a place inside
// the destination: no empty component (so no absolute or UNC name), no ':'
// (drives, alternate data streams), no component ending in '.' or ' ' (so no
// "." or ".."), no control characters and no device name (CON, NUL, COM1...).
bool IsSafeEntryName(std::wstring_view name);

} // namespace zrl::payload
