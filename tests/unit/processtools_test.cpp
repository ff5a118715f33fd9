// Process tools against real processes: lookup by name, polite and forced
// stopping, termination by name, privileges, and launching through explorer.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>
#include <cstdio>
#include <string>
#include <vector>

#include "zrlbase/unique_handle.h"
#include "base/zrlprocesstoolhelp.h"

namespace {

// tests/tools, beside this test's own folder (tests/unit).
std::wstring ToolPath(const wchar_t* name) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path = self;
    path = path.substr(0, path.find_last_of(L'\\'));
    return path.substr(0, path.find_last_of(L'\\')) + L"\\tools\\" + name;
}

// A copy of a tool under another image name, in the temporary folder.
std::wstring CopyTool(const wchar_t* tool, const std::wstring& imageName) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring folder = std::wstring(temp) + L"zrl-proc";
    // A failure because the folder already exists is ignored, so every copy shares one folder
    // under the temporary path.
    CreateDirectoryW(folder.c_str(), nullptr);
    std::wstring target = folder + L"\\" + imageName;
    // Because FALSE is passed, an existing copy of that name is overwritten; a failed copy is only
    // a nonfatal expectation, and the target path is returned anyway.
    EXPECT_TRUE(CopyFileW(ToolPath(tool).c_str(), target.c_str(), FALSE)) << GetLastError();
    return target;
}

// Owns the child's process handle, so waits and exit codes work through it while the id feeds the
// id-based functions under test.
struct Child {
    zrl::UniqueHandle process;
    DWORD id = 0;
};

Child Start(const std::wstring& program, const std::wstring& arguments = L"") {
    // The program is quoted so that a path with spaces still parses as a single first argument.
    std::wstring commandLine = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command line, so it gets the string's writable buffer
    // rather than a literal; on failure the returned Child holds no handle and id 0.
    EXPECT_TRUE(CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                               nullptr, nullptr, &si, &pi)) << GetLastError();
    // Only the process handle is kept; the primary thread's handle is closed at once.
    CloseHandle(pi.hThread);
    Child child;
    child.process.Reset(pi.hProcess);
    child.id = pi.dwProcessId;
    return child;
}

// The wait's result is ignored: a process still running after waitMs reports STILL_ACTIVE, which
// is how a zero wait checks that a process is still alive.
DWORD ExitCodeAfter(const Child& child, DWORD waitMs) {
    WaitForSingleObject(child.process.Get(), waitMs);
    DWORD code = 0;
    GetExitCodeProcess(child.process.Get(), &code);
    return code;
}

// tests/tools/msgwnd.exe with a window of `windowClass`; its log records the close
// request ("close") and whether the window's own code destroyed it ("destroy").
struct MessageWindow {
    MessageWindow(const wchar_t* windowClass, bool stubborn) {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        log = std::wstring(temp) + windowClass + L".txt";
        // The old log is deleted first so that a "ready" from an earlier run is not mistaken for
        // this child's start.
        DeleteFileW(log.c_str());
        child = Start(ToolPath(L"msgwnd.exe"), std::wstring(windowClass) + L" \"" + log + L"\"" +
                                                   (stubborn ? L" stubborn" : L""));
        // Polls every 100 ms, at most 600 times, so the child gets about a minute to write
        // "ready".
        for (int i = 0; i < 600 && Log().find("ready") == std::string::npos; ++i) Sleep(100);
        EXPECT_NE(Log().find("ready"), std::string::npos) << "msgwnd did not start";
    }
    std::string Log() const {
        std::string text;
        // The whole file is reread on each call; while it does not exist the text is empty.
        if (FILE* file = _wfopen(log.c_str(), L"rb")) {
            char buffer[256];
            size_t count;
            while ((count = fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, count);
            fclose(file);
        }
        return text;
    }
    std::wstring log;
    Child child;
};

DWORD FindByName(const std::wstring& name) {
    // A fresh snapshot is taken on each call, so processes started or ended since the last call
    // are seen; -1 is what the tests treat as not found.
    zrl::UniqueFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    return FindProcessIdByName(snapshot.Get(), name);
}

// Waits (at most a minute) until `count` processes of that image name are in a snapshot.
void WaitUntilRunning(const wchar_t* name, int count) {
    // Only the sleeps are counted, so the real wait can run past a minute when snapshots are slow.
    for (int waited = 0; waited < 60000; waited += 50) {
        zrl::UniqueFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof entry;
        int found = 0;
        for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry)) {
            // Names are compared without regard to case, and any count at or above the one asked
            // for is enough.
            if (lstrcmpiW(entry.szExeFile, name) == 0) ++found;
        }
        if (found >= count) return;
        Sleep(50);
    }
    ADD_FAILURE() << "fewer than " << count << " copies of the program are running";
}

TEST(ProcessTools, TerminateByNameEndsEveryCopyWhateverTheCase) {
    const std::wstring lower = CopyTool(L"sleeper.exe", L"zrlupdater.exe");
    const std::wstring other = CopyTool(L"sleeper.exe", L"zrlother.exe");
    // Two copies carry the name to be ended and one carries another name, so the test shows that
    // only matching names are taken.
    Child a = Start(lower), b = Start(lower), keep = Start(other);
    WaitUntilRunning(L"zrlupdater.exe", 2);
    WaitUntilRunning(L"zrlother.exe", 1);
    EXPECT_NE(FindByName(L"ZRLUPDATER.EXE"), static_cast<DWORD>(-1));

    TerminateProcessesByName({L"ZRLUpdater.exe"});

    // Both copies are expected to end with exit code 10000, while the copy with the other name
    // must still be running after a zero wait.
    EXPECT_EQ(ExitCodeAfter(a, 60000), 10000u);
    EXPECT_EQ(ExitCodeAfter(b, 60000), 10000u);
    EXPECT_EQ(ExitCodeAfter(keep, 0), STILL_ACTIVE);
    EXPECT_EQ(FindByName(L"zrlupdater.exe"), static_cast<DWORD>(-1));
    // The surviving copy is ended here so that it does not outlive the test.
    TerminateProcess(keep.process.Get(), 0);
}

TEST(ProcessTools, FindProcessIdByNameTakesTheFirstInTheSnapshot) {
    const std::wstring path = CopyTool(L"sleeper.exe", L"zrltwice.exe");
    Child first = Start(path), second = Start(path);
    WaitUntilRunning(L"zrltwice.exe", 2);
    zrl::UniqueFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    DWORD expected = static_cast<DWORD>(-1);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    // The expected id is the first match found walking a snapshot, exactly as the function under
    // test should choose it.
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry)) {
        if (lstrcmpiW(entry.szExeFile, L"zrltwice.exe") == 0) { expected = entry.th32ProcessID; break; }
    }
    // Which of the two copies comes first in a snapshot is not fixed, so either id is accepted.
    EXPECT_TRUE(expected == first.id || expected == second.id);
    zrl::UniqueFileHandle again(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    // This assumes that a second snapshot lists the two copies in the same order as the first.
    EXPECT_EQ(FindProcessIdByName(again.Get(), L"ZRLTWICE.EXE"), expected);
    EXPECT_EQ(FindByName(L"no-such-program.exe"), static_cast<DWORD>(-1));
    TerminateProcess(first.process.Get(), 0);
    TerminateProcess(second.process.Get(), 0);
}

TEST(ProcessTools, CloseAndTerminateAsksWindowsFirstThenForces) {
    // Id 0 counts as success.
    EXPECT_TRUE(CloseAndTerminateProcess(0));

    // A window that closes when asked runs its own WM_DESTROY and ends with its own code, 7.
    const MessageWindow polite(L"ZrlCloseMe", false);
    EXPECT_TRUE(CloseAndTerminateProcess(polite.child.id));
    // Exit code 7 comes from the tool's own code, showing that it closed itself rather than being
    // ended.
    EXPECT_EQ(ExitCodeAfter(polite.child, 60000), 7u);
    EXPECT_NE(polite.Log().find("close\ndestroy\n"), std::string::npos) << polite.Log();

    // A window that ignores the request is asked, then ended by force: its process
    // is gone without ever reaching WM_DESTROY.
    const MessageWindow stubborn(L"ZrlIgnoreMe", true);
    EXPECT_TRUE(CloseAndTerminateProcess(stubborn.child.id));
    // Exit code 0 and the missing "destroy" entry show that the process was ended from outside
    // after the request was ignored.
    EXPECT_EQ(ExitCodeAfter(stubborn.child, 60000), 0u);
    EXPECT_NE(stubborn.Log().find("close\n"), std::string::npos) << stubborn.Log();
    EXPECT_EQ(stubborn.Log().find("destroy"), std::string::npos) << stubborn.Log();

    // An id that no process has any more.
    EXPECT_TRUE(CloseAndTerminateProcess(stubborn.child.id));
}

TEST(ProcessTools, SetPrivilegeAdjustsKnownPrivilegesAndRefusesUnknownOnes) {
    // Enabling and disabling a known privilege both succeed; only a name that cannot be resolved
    // fails.
    EXPECT_TRUE(SetPrivilege(L"SeDebugPrivilege", true));
    EXPECT_TRUE(SetPrivilege(L"SeShutdownPrivilege", false));
    EXPECT_FALSE(SetPrivilege(L"SeNoSuchPrivilege", true));
}

TEST(ProcessTools, LaunchAtExplorerLevelStartsTheProgram) {
    const std::wstring path = CopyTool(L"sleeper.exe", L"zrllaunched.exe");
    EXPECT_GT(LaunchAtExplorerLevel(path, L""), 31u);
    DWORD id = static_cast<DWORD>(-1);
    // The program is started by another process, so its image name is polled every 100 ms for up
    // to a minute.
    for (int i = 0; i < 600 && id == static_cast<DWORD>(-1); ++i) {
        Sleep(100);
        id = FindByName(L"zrllaunched.exe");
    }
    ASSERT_NE(id, static_cast<DWORD>(-1)) << "explorer did not start the program";
    // No handle to the launched copy is held, so it is ended by name.
    TerminateProcessesByName({L"zrllaunched.exe"});
}

} // namespace
