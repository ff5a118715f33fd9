// Test program that runs until it is stopped (at most ten minutes).
#include <windows.h>

int wmain() {
    Sleep(600000);
    return 0;
}
