// Test window watcher: records every visible top-level window that appears
// until a stop file exists (or the timeout passes).
//   windowwatch.exe <out file> <stop file> <timeout ms>
// Writes "watching" at once, then one line per window seen: "<class>|<title>|<pid>".
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace {

std::string Utf8(const std::wstring& text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
    return out;
}

BOOL CALLBACK Collect(HWND window, LPARAM seen) {
    if (!IsWindowVisible(window)) return TRUE;
    wchar_t cls[128] = {}, title[256] = {};
    GetClassNameW(window, cls, 128);
    GetWindowTextW(window, title, 256);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    reinterpret_cast<std::set<std::string>*>(seen)->insert(Utf8(cls) + "|" + Utf8(title) + "|" + std::to_string(pid));
    return TRUE;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) return 2;
    const DWORD timeout = static_cast<DWORD>(_wtoi(argv[3]));
    FILE* out = _wfopen(argv[1], L"wb");
    if (!out) return 3;
    fputs("watching\n", out);
    fflush(out);
    std::set<std::string> seen, written;
    const DWORD start = GetTickCount();
    while (GetFileAttributesW(argv[2]) == INVALID_FILE_ATTRIBUTES && GetTickCount() - start < timeout) {
        EnumWindows(Collect, reinterpret_cast<LPARAM>(&seen));
        for (const std::string& line : seen) {
            if (written.insert(line).second) {
                fprintf(out, "%s\n", line.c_str());
                fflush(out);
            }
        }
        Sleep(20);
    }
    fclose(out);
    return 0;
}
