// Test process watcher: starts programs, waits for a signal file, then
// reports how each ended and ends the ones still running.
//   spawnwatch.exe <ready file> <done file> <result file> <exe>...
// Result lines: "<exe> exit=<code>" or "<exe> running".
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Any existing path counts, a directory too.
bool Exists(const wchar_t* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

void WriteLine(FILE* out, const std::wstring& line) {
    // The first call returns the size with its terminating null, so the string gets n - 1 bytes; n
    // of 0 or 1 leaves it empty.
    int n = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, utf8.data(), n, nullptr, nullptr);
    fprintf(out, "%s\n", utf8.c_str());
}

void Touch(const wchar_t* path) {
    if (FILE* f = _wfopen(path, L"wb")) fclose(f);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 5) return 2;
    std::vector<PROCESS_INFORMATION> children;
    for (int i = 4; i < argc; ++i) {
        // Quoted so a path with spaces stays one argument.
        std::wstring commandLine = L"\"" + std::wstring(argv[i]) + L"\"";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!CreateProcessW(argv[i], commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            nullptr, &si, &pi)) {
            // A program that cannot start ends the watcher with exit code 3 before the ready file
            // is made.
            fwprintf(stderr, L"cannot start %ls: %lu\n", argv[i], GetLastError());
            return 3;
        }
        CloseHandle(pi.hThread);
        children.push_back(pi);
    }
    // The ready file appears only after every program has started.
    Touch(argv[1]);
    // Waits in 50 ms steps, for ten minutes at most.
    for (int waited = 0; !Exists(argv[2]) && waited < 600000; waited += 50) Sleep(50);

    FILE* out = _wfopen(argv[3], L"wb");
    for (size_t i = 0; i < children.size(); ++i) {
        DWORD code = 0;
        GetExitCodeProcess(children[i].hProcess, &code);
        // A program that really exited with code 259 (STILL_ACTIVE) is also reported as running.
        if (code == STILL_ACTIVE) {
            // Child i was started from argv[i + 4], so the line names the same exe.
            WriteLine(out, std::wstring(argv[i + 4]) + L" running");
            TerminateProcess(children[i].hProcess, 1);
        } else {
            WriteLine(out, std::wstring(argv[i + 4]) + L" exit=" + std::to_wstring(code));
        }
        CloseHandle(children[i].hProcess);
    }
    fclose(out);
    return 0;
}
