// How a script run stops: errors, os.exit and Abort are recorded by the engine,
// the script unwinds, and the process goes on. A stop is final for the engine,
// so ctest runs each test in a process of its own (see CMakeLists.txt).
#include <gtest/gtest.h>

#include <windows.h>
#include <string>
#include <thread>

#include "zrlbase/unique_handle.h"
#include "zrlscriptengine/scriptcallback.h"
#include "zrlscriptengine/zrlscriptengine.h"

namespace {

ZRLScriptEngine& Engine() { return ZRLScriptEngine::Instance(); }

// A chunk name starting with '=' is printed by Lua as given, so error positions read "recipe:1:",
// as the first test checks.
bool RunLua(const std::string& code) { return Engine().RunChunk(code.data(), code.size(), "=recipe"); }

// After the first error the engine stays stopped. Later phase calls and chunks return false
// without running. A callback answers 2, and a text-only Invoke returns false. The recorded report
// stays that of the first error, not the callback's.
TEST(EngineStop, AnErrorIsRecordedOnceAndNoLaterPhaseRuns) {
    ASSERT_TRUE(RunLua("function A() error('disk full') end\n"
                       "function B() b_ran = true end\n"
                       "function on_file() error('second error') end"));
    EXPECT_FALSE(Engine().CallScriptEvent("A"));
    const ScriptStop stop = Engine().Stop();
    EXPECT_EQ(stop.kind, ScriptStop::Kind::Error);
    EXPECT_EQ(stop.report.rfind(L"recipe:1: disk full\n      <call stack>\n-> | unknown : line -1", 0), 0u)
        << stop.report;

    // Nothing runs after the stop, and the first reason stays.
    EXPECT_FALSE(Engine().CallScriptEvent("B"));
    EXPECT_FALSE(Engine().GetGlobalBoolean("b_ran"));
    EXPECT_FALSE(RunLua("b_ran = true"));
    EXPECT_FALSE(Engine().GetGlobalBoolean("b_ran"));
    lua_State* L = Engine().State();
    const int top = lua_gettop(L);
    lua_getglobal(L, "on_file");
    ScriptCallback callback(L);
    EXPECT_EQ(callback.Invoke(L"x", 1), 2) << "a stopped run answers abort";
    EXPECT_FALSE(callback.Invoke(L"x"));
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_NE(Engine().Stop().report.find(L"disk full"), std::wstring::npos);
}

// An error inside a callback stops the run the same way. Invoke returns 2, and the stop report
// holds the message built from the path argument.
TEST(EngineStop, AFailingCallbackStopsTheRun) {
    ASSERT_TRUE(RunLua("function on_file(path, code) error('cannot handle ' .. path) end"));
    lua_State* L = Engine().State();
    lua_getglobal(L, "on_file");
    ScriptCallback callback(L);
    EXPECT_EQ(callback.Invoke(L"C:\\a.txt", 32), 2);
    const ScriptStop stop = Engine().Stop();
    EXPECT_EQ(stop.kind, ScriptStop::Kind::Error);
    EXPECT_NE(stop.report.find(L"cannot handle C:\\a.txt"), std::wstring::npos) << stop.report;
}

// os.exit runs on a separate thread. The engine records Exit with code 1638 and unwinds the
// script, so the statement after os.exit never runs and this process keeps going.
TEST(EngineStop, OsExitOnAnotherThreadEndsTheScriptNotTheProcess) {
    ASSERT_TRUE(RunLua("function P() os.exit(1638) after_exit = true end"));
    bool ranThrough = true;
    std::thread worker([&] { ranThrough = Engine().CallScriptEvent("P"); });
    worker.join();
    EXPECT_FALSE(ranThrough);
    const ScriptStop stop = Engine().Stop();
    EXPECT_EQ(stop.kind, ScriptStop::Kind::Exit);
    EXPECT_EQ(stop.exitCode, 1638);
    EXPECT_FALSE(Engine().GetGlobalBoolean("after_exit"));
}

// pcall catches the first unwind, so caught becomes true. The next library call raises the stop
// again, so reached stays unset. os.exit(true) records exit code 0.
TEST(EngineStop, AScriptThatCatchesTheStopUnwindsAtItsNextLibraryCall) {
    EXPECT_FALSE(RunLua("caught = not pcall(os.exit, true)\n"
                        "Lua_ExpandEnv('%TMP%')\n"
                        "reached = true"));
    EXPECT_TRUE(Engine().GetGlobalBoolean("caught"));
    EXPECT_FALSE(Engine().GetGlobalBoolean("reached"));
    EXPECT_EQ(Engine().Stop().kind, ScriptStop::Kind::Exit);
    EXPECT_EQ(Engine().Stop().exitCode, 0);
}

// A host that answers Abort, as a person at the delete question would.
class AbortingHost : public IScriptHost {
public:
    // Every message box gets Cancel and every delete question gets Abort, with no one asked.
    int ShowMessage(const std::wstring&, const std::wstring&, UINT) override { return IDCANCEL; }
    int AskDeleteFailed(const std::wstring&, int) override { return IDABORT; }
    bool Unattended() const override { return true; }
};

// The file is opened with no sharing, so the script's delete fails and reaches AskDeleteFailed.
// The Abort answer records a Cancel stop whose report names the path. SetHost(nullptr) drops the
// pointer to the local host before that host goes out of scope. The handle is closed before
// DeleteFileW so the clean-up can remove the file.
TEST(EngineStop, AbortAtTheDeleteQuestionCancelsTheRun) {
    wchar_t folder[MAX_PATH];
    ::GetTempPathW(MAX_PATH, folder);
    const std::wstring path = std::wstring(folder) + L"zrl-held-by-test.txt";
    zrl::UniqueFileHandle held(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held.Valid());
    AbortingHost host;
    Engine().SetHost(&host);
    Engine().SetGlobalString("held", path);
    EXPECT_FALSE(RunLua("Lua_DeleteFile(held) after_delete = true"));
    Engine().SetHost(nullptr);
    EXPECT_FALSE(Engine().GetGlobalBoolean("after_delete"));
    const ScriptStop stop = Engine().Stop();
    EXPECT_EQ(stop.kind, ScriptStop::Kind::Cancel);
    EXPECT_NE(stop.report.find(path), std::wstring::npos);
    held.Reset();
    ::DeleteFileW(path.c_str());
}

} // namespace
