// Script callbacks held by registry references.
#include "scriptcallback.h"

#include "zrlscriptengine.h"
#include "zrlbase/textconv.h"

ScriptCallback::ScriptCallback(lua_State* L) : L_(L) {
    if (lua_type(L, -1) == LUA_TFUNCTION) ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
}

ScriptCallback::~ScriptCallback() { Release(); }

void ScriptCallback::Release() {
    // Resetting to LUA_NOREF makes a second Release, such as the destructor's after an explicit
    // one, skip luaL_unref.
    if (ref_ >= 0) luaL_unref(L_, LUA_REGISTRYINDEX, ref_);
    ref_ = LUA_NOREF;
}

bool ScriptCallback::Invoke(const std::wstring& text) {
    Call(text, nullptr);
    // The call's own result is dropped; only whether the engine has stopped decides the answer.
    return !ZRLScriptEngine::Instance().Stopped();
}

int ScriptCallback::Invoke(const std::wstring& text, unsigned long code) { return Call(text, &code); }

int ScriptCallback::Call(const std::wstring& text, const unsigned long* code) {
    constexpr int kAbort = 2;
    auto& engine = ZRLScriptEngine::Instance();
    auto lock = engine.Lock();
    if (engine.Stopped()) return kAbort;
    // Saved so that every exit after the push restores the caller's stack exactly, dropping the
    // function, its arguments and any result.
    const int top = lua_gettop(L_);
    lua_rawgeti(L_, LUA_REGISTRYINDEX, ref_);
    const std::string utf8 = zrl::WideToUtf8(text);
    lua_pushlstring(L_, utf8.data(), utf8.size());
    if (code) lua_pushnumber(L_, static_cast<lua_Number>(*code));

    // A failed call has recorded the run's stop and left nothing behind.
    if (engine.ProtectedCall(code ? 2 : 1, 1) != LUA_OK || engine.Stopped()) {
        lua_settop(L_, top);
        return kAbort;
    }
    // lua_tointegerx gives 0 for nil or non-numbers; the text-only form always answers 0.
    const int answer = code ? static_cast<int>(lua_tointegerx(L_, -1, nullptr)) : 0;
    lua_settop(L_, top);
    return answer;
}
