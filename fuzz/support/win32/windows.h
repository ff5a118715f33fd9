// Stand-in for <windows.h> in the fuzz build: only the types and the one
// function the toolkit's portable parsers (imagedesc, rectvalue, dpi.h's
// scaling) use, with Windows' sizes (LONG is 32 bits, as on Windows).
#pragma once

#include <climits>
#include <cstdint>
#include <cstdlib>

typedef int32_t LONG;
typedef struct HWND__* HWND;

struct RECT {
    LONG left, top, right, bottom;
};

// As documented for Win32: number * numerator in 64 bits, divided by
// denominator, rounded half away from zero; -1 when the denominator is 0 or
// the result does not fit in 32 bits.
inline int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) return -1;
    const long long product = static_cast<long long>(number) * numerator;
    const long long divisor = std::llabs(static_cast<long long>(denominator));
    const long long magnitude = (std::llabs(product) + divisor / 2) / divisor;
    const long long result = (product < 0) != (denominator < 0) ? -magnitude : magnitude;
    return result < INT_MIN || result > INT_MAX ? -1 : static_cast<int>(result);
}
