// The script engine's host operations: chunks, globals, phase calls, callbacks
// and the error report.
#include <gtest/gtest.h>

#include <string>

#include "zrlscriptengine/scriptcallback.h"
#include "zrlscriptengine/zrlscriptengine.h"

namespace {

ZRLScriptEngine& Engine() { return ZRLScriptEngine::Instance(); }

// ASSERT inside a void helper returns only from the helper, so a failing chunk is reported here
// and the calling test goes on with its later checks.
void RunLua(const std::string& code) {
    ASSERT_TRUE(Engine().RunChunk(code.data(), code.size(), "test")) << code;
}

// The expectations follow Lua's own conversions. Numbers read back as text, while booleans, tables
// and undefined globals read as "" and 0. The numeric string '12' reads as 12, and UTF-8 text
// comes back as UTF-16. Anything but nil and false is true, so 0 and '12' both read true. 2.5 may
// round either way, so both 2 and 3 pass.
TEST(Engine, GlobalAccessorsConvertLikeLua) {
    RunLua("g_num = 158 g_text = '12' g_true = true g_half = 2.5 g_zero = 0 g_table = {} "
        "g_utf8 = '\xE5\xAE\x89\xE8\xA3\x85'");
    EXPECT_EQ(Engine().GetGlobalString("g_undefined"), L"");
    EXPECT_EQ(Engine().GetGlobalString("g_num"), L"158");
    EXPECT_EQ(Engine().GetGlobalString("g_true"), L"");
    EXPECT_EQ(Engine().GetGlobalString("g_table"), L"");
    EXPECT_EQ(Engine().GetGlobalString("g_utf8"), L"\x5B89\x88C5");
    EXPECT_EQ(Engine().GetGlobalInteger("g_text"), 12);
    EXPECT_EQ(Engine().GetGlobalInteger("g_true"), 0);
    EXPECT_EQ(Engine().GetGlobalInteger("g_undefined"), 0);
    const int half = Engine().GetGlobalInteger("g_half");
    EXPECT_TRUE(half == 2 || half == 3) << half;
    EXPECT_TRUE(Engine().GetGlobalBoolean("g_zero"));
    EXPECT_TRUE(Engine().GetGlobalBoolean("g_text"));
    EXPECT_FALSE(Engine().GetGlobalBoolean("g_undefined"));

    // The setters go the other way. The Lua asserts check that the wide string arrived as UTF-8,
    // where the doubled backslash is one backslash in Lua source. They also check that the number
    // and boolean kept their values. A failed assert makes RunChunk return false.
    Engine().SetGlobalString("g_set", L"C:\\\x5B89\x88C5");
    Engine().SetGlobalNumber("g_setnum", 3.25);
    Engine().SetGlobalBoolean("g_setbool", false);
    RunLua("assert(g_set == 'C:\\\\\xE5\xAE\x89\xE8\xA3\x85') assert(g_setnum == 3.25) assert(g_setbool == false)");
}

// Each call takes a path that could leave values behind: calling a missing global, calling a
// number, reading a global, and loading a chunk that does not compile. The stack top must match
// before and after them all.
TEST(Engine, OperationsLeaveTheStackAsTheyFoundIt) {
    lua_State* L = Engine().State();
    const int top = lua_gettop(L);
    RunLua("ZRLSE_Number = 5");
    Engine().CallScriptEvent("ZRLSE_Missing");
    Engine().CallScriptEvent("ZRLSE_Number");
    Engine().GetGlobalString("ZRLSE_Number");
    const char bad[] = "this is not lua (";
    EXPECT_FALSE(Engine().RunChunk(bad, sizeof bad - 1, "bad"));
    EXPECT_EQ(lua_gettop(L), top);
}

TEST(Engine, CallScriptEventCallsTheGlobalFunction) {
    RunLua("calls = 0 function ZRLSE_Phase() calls = calls + 1 end");
    Engine().CallScriptEvent("ZRLSE_Phase");
    Engine().CallScriptEvent("ZRLSE_Phase");
    EXPECT_EQ(Engine().GetGlobalInteger("calls"), 2);
}

// Only GOOD.LUAC runs and sets resource_chunk_ran to 1. The empty, corrupt and absent resources
// each return false, and none of the four calls leaves values on the stack.
TEST(Engine, RunResourceScriptRunsGoodChunksAndRefusesBadOnes) {
    lua_State* L = Engine().State();
    const int top = lua_gettop(L);
    EXPECT_TRUE(Engine().RunResourceScript(L"LUA", L"GOOD.LUAC"));
    EXPECT_EQ(Engine().GetGlobalInteger("resource_chunk_ran"), 1);
    EXPECT_FALSE(Engine().RunResourceScript(L"LUA", L"EMPTY.LUAC"));
    EXPECT_FALSE(Engine().RunResourceScript(L"LUA", L"CORRUPT.LUAC"));
    EXPECT_FALSE(Engine().RunResourceScript(L"LUA", L"MISSING.LUAC"));
    EXPECT_EQ(lua_gettop(L), top);
}

// The error report, taken through a message handler that returns it instead of exiting.
std::wstring ErrorReportOf(const std::string& code) {
    lua_State* L = Engine().State();
    auto lock = Engine().Lock();
    // The handler sits below the chunk, so lua_pcall can name it by absolute index. It packs the
    // wide report into a Lua string as raw bytes, which are turned back into wchar_t after the
    // call.
    lua_pushcfunction(L, [](lua_State* L) -> int {
        const std::wstring report = FormatScriptError(L);
        lua_pushlstring(L, reinterpret_cast<const char*>(report.data()), report.size() * sizeof(wchar_t));
        return 1;
    });
    const int handler = lua_gettop(L);
    EXPECT_EQ(luaL_loadbufferx(L, code.data(), code.size(), "RECIPE.LUAC", nullptr), LUA_OK);
    EXPECT_NE(lua_pcall(L, 0, 0, handler), LUA_OK);
    size_t bytes = 0;
    const char* data = lua_tolstring(L, -1, &bytes);
    std::wstring report(reinterpret_cast<const wchar_t*>(data), bytes / sizeof(wchar_t));
    // Two values remain: the handler, and the report string that took the failed chunk's place.
    lua_pop(L, 2);
    return report;
}

TEST(Engine, ErrorReportCarriesMessageAndCallStack) {
    const std::wstring report = ErrorReportOf(
        "function ZRLSE_OnInstall()\n"
        "  error('disk full')\n"
        "end\n"
        "ZRLSE_OnInstall()\n");
    EXPECT_EQ(report,
              L"[string \"RECIPE.LUAC\"]:2: disk full\n"
              L"      <call stack>\n"
              L"-> | unknown : line -1 [=[C] : line -1]\n"
              L"--  | error() : line -1 [=[C] : line -1]\n"
              L"--  | ZRLSE_OnInstall() : line 2 [RECIPE.LUAC : line 1]\n"
              L"--  | unknown : line 4 [RECIPE.LUAC : line 0]\n");
}

TEST(Engine, ErrorReportOfATableValueSaysNull) {
    const std::wstring report = ErrorReportOf("error({})");
    // An error value that is not a string makes the report open with "(null)". rfind from position
    // 0 checks only the start of the text.
    EXPECT_EQ(report.rfind(L"(null)\n      <call stack>\n", 0), 0u) << report;
}

TEST(Engine, ErrorReportKeepsChineseMessages) {
    // Level 0 keeps Lua from adding a position prefix, so the report must begin with the message
    // itself, converted from UTF-8 to UTF-16.
    const std::wstring report = ErrorReportOf("error('\xE5\xAE\x89\xE8\xA3\x85\xE5\xA4\xB1\xE8\xB4\xA5', 0)");
    EXPECT_EQ(report.rfind(L"\x5B89\x88C5\x5931\x8D25\n", 0), 0u);
}

TEST(UnattendedHost, AnswersTheDefaultButtonOfEachKindOfBox) {
    // Each row expects the unattended host to answer with the default button. MB_DEFBUTTONn picks
    // the nth button of the box's set. A number past the buttons present falls back to the first
    // button. Icon and foreground flags do not change the answer.
    const struct { UINT type; int answer; } cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL | MB_ICONQUESTION, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO | MB_DEFBUTTON2 | MB_SETFOREGROUND, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {MB_RETRYCANCEL, IDRETRY},
        {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, IDCONTINUE},
        {MB_YESNO | MB_DEFBUTTON3, IDYES},   // no third button: the first is the default
        {MB_OK | MB_DEFBUTTON4, IDOK},
    };
    UnattendedScriptHost host;
    for (const auto& c : cases) {
        EXPECT_EQ(host.ShowMessage(L"text", L"caption", c.type), c.answer) << std::hex << c.type;
    }
}

TEST(ScriptCallback, InvokesWithTextAndCodeAndReleasesItsReference) {
    lua_State* L = Engine().State();
    const int top = lua_gettop(L);
    RunLua("function on_file(name, code) last_name = name last_code = code return code == 7 and 1 or 'x' end");
    lua_getglobal(L, "on_file");
    {
        // The constructor takes the function from the top of the stack, leaving the stack at its
        // earlier height. Invoke passes the text and the code. A numeric answer becomes the int
        // result and any other answer becomes 0. 0xFFFFFFFF reaches Lua as 4294967295, so the code
        // goes over unsigned.
        ScriptCallback callback(L);
        ASSERT_TRUE(callback.Present());
        EXPECT_EQ(lua_gettop(L), top);
        EXPECT_EQ(callback.Invoke(L"C:\\a.txt", 7), 1);
        EXPECT_EQ(Engine().GetGlobalString("last_name"), L"C:\\a.txt");
        EXPECT_EQ(callback.Invoke(L"b", 0xFFFFFFFFul), 0);   // a non-number answer reads 0
        EXPECT_EQ(Engine().GetGlobalString("last_code"), L"4294967295");
        callback.Invoke(L"only text");
        EXPECT_EQ(Engine().GetGlobalString("last_name"), L"only text");
        EXPECT_EQ(lua_gettop(L), top);
    }
    lua_pushnumber(L, 1);
    // A number on top gives a callback that is not Present, and the test then pops the number
    // itself.
    ScriptCallback notAFunction(L);
    EXPECT_FALSE(notAFunction.Present());
    lua_pop(L, 1);
}

} // namespace
