// A script function handed to a host function: kept alive by a registry
// reference for as long as this object lives, invoked under the error handler.
// A callback that fails stops the run (the engine records why); the operation
// that called it must then end, and the script function unwinds.
#pragma once

#include <string>

#include <lua.hpp>

class ScriptCallback {
public:
    // Takes the function at the top of the stack (popping it) when it is one;
    // otherwise the callback is absent and the stack is left alone.
    explicit ScriptCallback(lua_State* L);
    ~ScriptCallback();

    ScriptCallback(const ScriptCallback&) = delete;
    ScriptCallback& operator=(const ScriptCallback&) = delete;

    bool Present() const { return ref_ >= 0; }

    // Calls the function with the text; false when the run has stopped
    // (the callback failed, or the run had stopped before), so the caller ends
    // its operation.
    bool Invoke(const std::wstring& text);
    // Calls the function with the text and the code; returns its numeric
    // answer (0 for nil or non-numbers), or 2 (abort) when the run has stopped.
    int Invoke(const std::wstring& text, unsigned long code);

    void Release();

private:
    int Call(const std::wstring& text, const unsigned long* code);

    lua_State* L_;
    int ref_ = LUA_NOREF;
};
