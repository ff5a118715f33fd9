// System facts, privileges and DLL self-registration through the engine.
#include <gtest/gtest.h>

#include <windows.h>
#include <cstdio>
#include <string>

#include "luarun.h"
#include "tracefile.h"
#include "zrlbase/textconv.h"

namespace {

using zrltest::Case;
using zrltest::Eval;
using zrltest::RunLua;

// Builds the string from the character count GetModuleFileNameW reports, so nothing past the path
// is kept; a null module gives the running program's own path.
std::string ModulePath(HMODULE module) {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    return zrl::WideToUtf8(std::wstring(path, length));
}

// Eval hands back Lua strings in double quotes, as the "\"function\"" and "\"table\"" cases show,
// so expected paths are wrapped the same way.
std::string Quoted(const std::string& text) { return std::string(1, '"').append(text).append(1, '"'); }

TEST(SystemFacts, VersionWow64AndModulePaths) {
    // The program's own quoted path is also the expected answer for a name that is not loaded, an
    // empty name and nil.
    const std::string self = Quoted(ModulePath(nullptr));
    const std::string kernel = Quoted(ModulePath(GetModuleHandleW(L"kernel32")));
    // If the two paths were equal, the fallback cases below could not be told apart from a real
    // kernel32 lookup.
    ASSERT_NE(kernel, self);
    const Case cases[] = {
        {"Lua_GetOSVersion()", "6"},   // Windows 10 prefix, no compatibility declaration
        {"Lua_IsWow64()", "true"},     // 32-bit program in a 64-bit prefix
        {"Lua_GetModuleFileName()", self.c_str()},
        {"Lua_GetModuleFileName('kernel32')", kernel.c_str()},
        {"Lua_GetModuleFileName('zrl_not_loaded.dll')", self.c_str()},
        {"Lua_GetModuleFileName('')", self.c_str()},
        {"Lua_GetModuleFileName(nil)", self.c_str()},
        {"type(Lua_ExitWindows)", "\"function\""},   // never called: it would end the Wine session
    };
    // Streaming the expression names the case that failed.
    for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
}

TEST(SystemFacts, CommandLineArgvSplitsLikeTheSystem) {
    // RunLua returns an empty string on success; the table is kept in the global argv so the Evals
    // below can read it.
    ASSERT_EQ(RunLua("argv = Lua_GetCommandLineArgv()"), "");
    EXPECT_EQ(Eval("type(argv)"), "\"table\"");
    // In a Lua pattern %- stands for a plain hyphen, so this checks that the last element starts
    // with --gtest.
    EXPECT_EQ(Eval("#argv >= 1 and argv[#argv]:find('^%-%-gtest') ~= nil"), "true");   // ctest passes --gtest_color=no
}

TEST(SystemFacts, DriverInstallPathDefaultsToTheProgramFolder) {
    wchar_t expected[MAX_PATH];
    // Builds the expected value with its trailing backslash; the second check pins it to the
    // 32-bit folder name, in line with the Wow64 case above.
    ExpandEnvironmentStringsW(L"%ProgramFiles%\\", expected, MAX_PATH);
    EXPECT_EQ(Eval("Lua_GetDriverInstallPath()"), Quoted(zrl::WideToUtf8(expected)));
    EXPECT_EQ(Eval("Lua_GetDriverInstallPath()"), "\"C:\\Program Files (x86)\\\"");
}

TEST(Privileges, EnableTakesTheLastTwoArguments) {
    // Made before the calls, so Contains sees only the lines these cases trace.
    zrltest::TraceFile trace;
    const Case cases[] = {
        {"Lua_EnablePrivilege('SeShutdownPrivilege', true)", "true"},
        {"Lua_EnablePrivilege('ignored', 'SeShutdownPrivilege', true)", "true"},
        {"Lua_EnablePrivilege('SeShutdownPrivilege', false)", "true"},   // disabling
        {"Lua_EnablePrivilege('SeShutdownPrivilege')", "false"},         // the name must lie below the flag
        {"Lua_EnablePrivilege('SeZrlNoSuchPrivilege', true)", "false"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
    // This lookup failure is traced for the unknown privilege name in the last case.
    EXPECT_TRUE(trace.Contains(L"kq LookupPrivilegeValue failed!kq err:1313"));
}

class Registration : public ::testing::Test {
protected:
    // The log name carries the process id, and any old file is deleted so only this test's lines
    // appear; ZRL_COMREG_LOG tells the DLL where to record, and ZRL_COMREG_FAIL is cleared so
    // registration succeeds unless a test sets it.
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        log_ = std::wstring(temp) + L"zrl-comreg-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
        DeleteFileW(log_.c_str());
        SetEnvironmentVariableW(L"ZRL_COMREG_LOG", log_.c_str());
        SetEnvironmentVariableW(L"ZRL_COMREG_FAIL", nullptr);
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring dir(self);
        // Cutting at the last backslash leaves the folder without a trailing separator.
        dir.resize(dir.rfind(L'\\'));
        SetEnvironmentVariableW(L"ZRL_TEST_DIR", dir.c_str());
        // Inside the C++ literal, four backslashes become two in the Lua source, which Lua reads
        // as one; %ZRL_TEST_DIR% is left for the function under test to expand.
        ASSERT_EQ(RunLua("comreg = '%ZRL_TEST_DIR%\\\\comreg.dll'"), "");
    }
    // All three variables are cleared, so the next test starts without the failure switch or the
    // delay.
    void TearDown() override {
        SetEnvironmentVariableW(L"ZRL_COMREG_LOG", nullptr);
        SetEnvironmentVariableW(L"ZRL_COMREG_FAIL", nullptr);
        SetEnvironmentVariableW(L"ZRL_COMREG_DELAY_MS", nullptr);
        DeleteFileW(log_.c_str());
    }
    // Returns an empty string while the file does not exist yet.
    std::string Log() const {
        std::string text;
        if (FILE* file = _wfopen(log_.c_str(), L"rb")) {
            char buffer[256];
            size_t count;
            while ((count = fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, count);
            fclose(file);
        }
        return text;
    }
    // Waits for a program that runs on its own to have written `text`.
    bool WaitForLog(const std::string& text) const {
        // 300 tries of 100 ms give about 30 seconds; the text must match exactly, so an extra line
        // also fails.
        for (int i = 0; i < 300; ++i) {
            if (Log() == text) return true;
            Sleep(100);
        }
        return false;
    }
    std::wstring log_;
};

TEST_F(Registration, RegSvr32CallsTheRightExportInProcess) {
    const Case cases[] = {
        {"Lua_RegSvr32(comreg, true)", "true"},
        {"Lua_RegSvr32(comreg, false)", "true"},
        {"Lua_RegSvr32(comreg)", "true"},
        {"Lua_RegSvr32(comreg, 0)", "true"},   // 0 is a given truth: register
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
    // The order of the lines maps each call: true registers, false and a missing flag unregister,
    // and 0 registers because 0 is true in Lua.
    EXPECT_EQ(Log(), "register\nunregister\nunregister\nregister\n");
}

TEST_F(Registration, RegSvr32Failures) {
    zrltest::TraceFile trace;
    // long is 300 characters, longer than MAX_PATH.
    ASSERT_EQ(RunLua("notdll = '%ZRL_TEST_DIR%\\\\notadll.txt' long = string.rep('y', 300)"), "");
    const std::wstring notDll = _wgetenv(L"ZRL_TEST_DIR") + std::wstring(L"\\notadll.txt");
    // A file that exists but is not a DLL, so the failure comes from LoadLibrary and not from the
    // existence check.
    if (FILE* file = _wfopen(notDll.c_str(), L"wb")) { fputs("not a dll", file); fclose(file); }
    // With this set, comreg still records "register" but reports failure.
    SetEnvironmentVariableW(L"ZRL_COMREG_FAIL", L"1");
    const Case cases[] = {
        {"Lua_RegSvr32(comreg, true)", "false"},                                   // E_FAIL
        {"Lua_RegSvr32('%ZRL_TEST_DIR%\\\\zrl_missing.dll', true)", "false"},
        {"Lua_RegSvr32(notdll, true)", "false"},
        {"Lua_RegSvr32('%ZRL_TEST_DIR%\\\\nativetest.dll', true)", "false"},     // no such export
        {"Lua_RegSvr32(long, true)", "false"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
    DeleteFileW(notDll.c_str());
    // Only the first case reaches comreg's export; the other cases name other files.
    EXPECT_EQ(Log(), "register\n");
    EXPECT_TRUE(trace.Contains(L"\\zrl_missing.dll it's not exists!"));
    EXPECT_TRUE(trace.Contains(L"kq Fun:Lua_RegSvr32, Description: LoadLibrary "));
    EXPECT_TRUE(trace.Contains(L"kq Fun:Lua_RegSvr32, Description:path too long after expansion"));
}

TEST_F(Registration, RegistDllStartsTheToolAndReturnsAtOnce) {
    // The DLL waits two seconds before it records: a call that returns at once
    // finds nothing recorded yet, one that waited for the tool finds the line.
    SetEnvironmentVariableW(L"ZRL_COMREG_DELAY_MS", L"2000");
    // The DLL's 2000 ms delay means an empty log just after the call shows that the call did not
    // wait for the tool.
    EXPECT_EQ(Eval("Lua_RegistDll(comreg, '/s')"), "true");
    EXPECT_EQ(Log(), "") << "the call waited for the registration tool";
    EXPECT_TRUE(WaitForLog("register\n")) << Log();
    // The call with /u appends "unregister" after the earlier line.
    EXPECT_EQ(Eval("Lua_RegistDll(comreg, '/u /s')"), "true");
    EXPECT_EQ(Log(), "register\n") << "the call waited for the registration tool";
    EXPECT_TRUE(WaitForLog("register\nunregister\n")) << Log();
    // Made after the first two calls, so only the missing-DLL failure is searched for.
    zrltest::TraceFile trace;
    EXPECT_EQ(Eval("Lua_RegistDll('%ZRL_TEST_DIR%\\\\zrl_missing.dll', '/s')"), "false");
    EXPECT_TRUE(trace.Contains(L"kq Fun:Lua_RegistDll, Description:"));
}

} // namespace
