// Test tool: asks a window of another process to close, as another program or
// the taskbar would.
//   postclose.exe <window class> close|syscommand
// "close" posts WM_CLOSE; "syscommand" posts WM_SYSCOMMAND SC_CLOSE (Alt+F4,
// the taskbar's Close). Exit code 0 when the window was found, 1 otherwise.
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    HWND window = FindWindowW(argv[1], nullptr);
    if (!window) return 1;
    if (lstrcmpW(argv[2], L"syscommand") == 0) {
        PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    } else {
        PostMessageW(window, WM_CLOSE, 0, 0);
    }
    return 0;
}
