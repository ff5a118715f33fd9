// The stop marker, the recipe's os.exit and the wrapper that unwinds a script
// once its run has stopped.
#include "scriptstop.h"

#include "zrlscriptengine.h"

namespace zrl::script {
namespace {

// Its address is the marker: a light userdata no script can make itself.
const char kStopMarker = 0;

void RecordExit(int code) {
    ScriptStop stop;
    stop.kind = ScriptStop::Kind::Exit;
    stop.exitCode = code;
    ZRLScriptEngine::Instance().StopRun(std::move(stop));
}

// os.exit([code]): true or nothing is 0, false is 1, a number is that number.
// The second argument (close the state) is ignored: the program closes it.
int ScriptExit(lua_State* L) {
    int code = 0;
    if (lua_type(L, 1) == LUA_TBOOLEAN) {
        code = lua_toboolean(L, 1) ? 0 : 1;
    } else if (!lua_isnoneornil(L, 1)) {
        code = static_cast<int>(luaL_checkinteger(L, 1));
    }
    RecordExit(code);
    return RaiseScriptStop(L);
}

// Calls the wrapped function (upvalue 1); unwinds when the run stopped meanwhile.
int StoppingFunction(lua_State* L) {
    const lua_CFunction function = lua_tocfunction(L, lua_upvalueindex(1));
    const int results = function(L);
    if (ZRLScriptEngine::Instance().Stopped()) return RaiseScriptStop(L);
    return results;
}

} // namespace

int RaiseScriptStop(lua_State* L) {
    lua_pushlightuserdata(L, const_cast<char*>(&kStopMarker));
    return lua_error(L);
}

bool IsScriptStopMarker(lua_State* L, int index) {
    return lua_islightuserdata(L, index) && lua_touserdata(L, index) == &kStopMarker;
}

void InstallScriptExit(lua_State* L) {
    lua_getglobal(L, "os");
    if (lua_istable(L, -1)) {
        lua_pushcfunction(L, ScriptExit);
        lua_setfield(L, -2, "exit");
    }
    lua_pop(L, 1);
}

void PushStoppingFunction(lua_State* L, lua_CFunction function) {
    lua_pushcfunction(L, function);
    lua_pushcclosure(L, StoppingFunction, 1);
}

} // namespace zrl::script
