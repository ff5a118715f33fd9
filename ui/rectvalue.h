// "left,top,right,bottom" rectangles of layouts and image descriptors, read
// as sscanf's "%ld,%ld,%ld,%ld" reads them, with every coordinate within the
// skin's bound (skinlimits.h), so no later width, height or scaling overflows.
#pragma once

#include "skinlimits.h"

#include <windows.h>
#include <cstdlib>
#include <cwchar>

namespace zui {

inline long long ToNumber(const char* text, char** end) { return std::strtoll(text, end, 10); }
inline long long ToNumber(const wchar_t* text, wchar_t** end) { return std::wcstoll(text, end, 10); }

// False (and r unchanged) when the text is not four numbers or one is out of bounds.
template <class Char>
bool ParseLtrb(const Char* text, RECT& r) {
    long long v[4];
    for (int i = 0; i < 4; ++i) {
        if (i > 0 && *text++ != Char(',')) return false;
        Char* end = nullptr;
        v[i] = ToNumber(text, &end);
        if (end == text || v[i] < -limits::kMaxCoordinate || v[i] > limits::kMaxCoordinate) return false;
        text = end;
    }
    r = RECT{static_cast<LONG>(v[0]), static_cast<LONG>(v[1]), static_cast<LONG>(v[2]), static_cast<LONG>(v[3])};
    return true;
}

} // namespace zui
