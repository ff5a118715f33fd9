// Process tools over Toolhelp snapshots, OpenProcess and the process token.
#include "zrlprocesstoolhelp.h"

#include <tlhelp32.h>
#include <cwchar>

#include "zrlbase/systempaths.h"
#include "zrlbase/textconv.h"
#include "zrlbase/unique_handle.h"
#include "jvbase/trace.h"

namespace {

// Exit code given to each process that TerminateProcessesByName kills.
constexpr UINT kForcedExitCode = 10000;
// Each of the two waits in CloseAndTerminateProcess lasts up to this long, so one call can take
// about six seconds.
constexpr DWORD kCloseWaitMs = 3000;

} // namespace

// Kills each running process whose executable name equals any of the names, ignoring case; a
// failed snapshot or a process that cannot be opened is skipped silently.
void TerminateProcessesByName(const std::vector<std::wstring>& names) {
    zrl::UniqueFileHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more;
         more = ::Process32NextW(snapshot.Get(), &entry)) {
        for (const std::wstring& name : names) {
            if (_wcsicmp(entry.szExeFile, name.c_str()) != 0) continue;
            zrl::UniqueHandle process(::OpenProcess(PROCESS_ALL_ACCESS, FALSE, entry.th32ProcessID));
            if (process) ::TerminateProcess(process.Get(), kForcedExitCode);
            // One match per process is enough, so a process is opened at most once even if the
            // names repeat.
            break;
        }
    }
}

DWORD FindProcessIdByName(HANDLE snapshot, const std::wstring& name) {
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more;
         more = ::Process32NextW(snapshot, &entry)) {
        // Process ID 0 is the idle pseudo-process, never a real match.
        if (entry.th32ProcessID == 0) continue;
        if (::lstrcmpiW(entry.szExeFile, name.c_str()) == 0) return entry.th32ProcessID;
    }
    // (DWORD)-1, that is 0xFFFFFFFF, when no process has the name.
    return static_cast<DWORD>(-1);
}

BOOL CALLBACK CloseProcessWindowsProc(HWND window, LPARAM lParam) {
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner == static_cast<DWORD>(lParam)) {
        ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        ::PostMessageW(window, WM_CLOSE, 0, 0);
    }
    // TRUE keeps EnumWindows going, so every top-level window of the process gets both close
    // requests.
    return TRUE;
}

bool CloseAndTerminateProcess(DWORD processId) {
    if (processId == 0) return true;
    ::EnumWindows(CloseProcessWindowsProc, static_cast<LPARAM>(processId));
    SetPrivilege(L"SeDebugPrivilege", true);

    zrl::UniqueHandle process(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, processId));
    // ERROR_INVALID_PARAMETER means the ID names no process, which counts as closed; any other
    // failure, such as denied access, returns false.
    if (!process) return ::GetLastError() == ERROR_INVALID_PARAMETER;   // no such process any more
    // The windows were only posted close messages, so the process gets up to kCloseWaitMs to exit
    // on its own before it is forced.
    if (::WaitForSingleObject(process.Get(), kCloseWaitMs) != WAIT_OBJECT_0) {
        ::TerminateProcess(process.Get(), 0);
    }
    // True only when the process has actually ended within the second wait.
    return ::WaitForSingleObject(process.Get(), kCloseWaitMs) == WAIT_OBJECT_0;
}

bool SetPrivilege(const wchar_t* privilegeName, bool enable) {
    HANDLE rawToken = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &rawToken)) {
        TRACE_LAST_ERROR(L"OpenProcessToken failed!");
        return false;
    }
    // From here on, UniqueHandle closes the token on every return.
    zrl::UniqueHandle token(rawToken);
    LUID luid{};
    if (!::LookupPrivilegeValueW(nullptr, privilegeName, &luid)) {
        TRACE_LAST_ERROR(L"LookupPrivilegeValue failed!");
        return false;
    }
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Luid = luid;
    privileges.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
    if (!::AdjustTokenPrivileges(token.Get(), FALSE, &privileges, sizeof privileges, nullptr, nullptr)) {
        TRACE_LAST_ERROR(L"AdjustTokenPrivileges failed!");
        return false;
    }
    return true;
}

UINT LaunchAtExplorerLevel(const std::wstring& programPath, const std::wstring& parameters) {
    // The shell's own explorer.exe by full path: a bare name would be looked for
    // beside the installer (a Downloads folder) first.
    const std::wstring commandLine =
        L"\"" + zrl::WindowsFolder() + L"\\explorer.exe\" \"" + programPath + L"\" \"" + parameters + L"\"";
    // WinExec returns a value above 31 on success and an error code otherwise; explorer.exe
    // receives the program path and its parameters as two quoted arguments.
    return ::WinExec(zrl::WideToAnsi(commandLine).c_str(), SW_SHOWNORMAL);
}
