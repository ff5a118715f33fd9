// Runs a Lua file through the installer's script engine, with every Lua_
// function registered as in the installer.
//   luarun.exe <script file> [arguments...]
// The arguments are the global table ARGS (UTF-8). Exit code 0 when the chunk
// ran, 1 when it could not be read or loaded; a runtime error is written to the
// trace (no box) and gives 1603, an os.exit its code, Abort at a question 1602.
// Lua_MsgBox and the delete question show real boxes.
#include <windows.h>
#include <cstdio>
#include <string>

#include "zrlbase/textconv.h"
#include "zrlscriptengine/zrlscriptengine.h"
#include "zrlinstaller/interactivehost.h"
#include "jvbase/trace.h"

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    std::string code;
    if (FILE* f = _wfopen(argv[1], L"rb")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) code.append(buffer, n);
        fclose(f);
    } else {
        return 1;
    }
    ZRLScriptEngine& engine = ZRLScriptEngine::Instance();
    InteractiveScriptHost host;
    const ScopedScriptHost hostScope(host);
    {
        auto lock = engine.Lock();
        lua_State* L = engine.State();
        lua_newtable(L);
        for (int i = 2; i < argc; ++i) {
            const std::string value = zrl::WideToUtf8(argv[i]);
            lua_pushlstring(L, value.data(), value.size());
            lua_rawseti(L, -2, i - 1);
        }
        lua_setglobal(L, "ARGS");
    }
    if (engine.RunChunk(code.data(), code.size(), "=script")) return 0;
    const ScriptStop stop = engine.Stop();
    switch (stop.kind) {
    case ScriptStop::Kind::None: return 1;
    case ScriptStop::Kind::Exit: return stop.exitCode;
    case ScriptStop::Kind::Cancel: return 1602;
    case ScriptStop::Kind::Error: break;
    }
    TRACE(L"script error: %s\r\n", stop.report.c_str());
    return 1603;
}
