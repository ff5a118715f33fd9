// How a script run ends early. The engine records the first stop (a script
// error, an os.exit from a recipe, a person's Abort) and unwinds the script;
// the program that runs the engine decides what the stop means for the process.
#pragma once

#include <string>

#include <lua.hpp>

struct ScriptStop {
    enum class Kind {
        None,       // the run goes on
        Error,      // a runtime error, or a call that failed outside the error handler
        Exit,       // the recipe called os.exit(code)
        Cancel,     // a person chose Abort at a question the engine asked through its host
    };
    Kind kind = Kind::None;
    int exitCode = 0;       // Exit: the code the recipe asked for
    std::wstring report;    // Error: the message with its Lua call stack; Cancel: what was refused
};

namespace zrl::script {

// Raises the stop marker as a Lua error, so the script unwinds to the engine's
// protected call without running another line. Call it only from a C function
// frame that holds no C++ object with a destructor (Lua unwinds with longjmp).
int RaiseScriptStop(lua_State* L);

// Whether the value at `index` is the stop marker.
bool IsScriptStopMarker(lua_State* L, int index);

// Replaces os.exit: records the recipe's exit code and unwinds, so the run ends
// through the program's one way out instead of the C runtime's exit().
void InstallScriptExit(lua_State* L);

// Pushes `function` wrapped so that, when it returns with the run stopped (a
// callback failed, a person chose Abort), the script unwinds at once.
void PushStoppingFunction(lua_State* L, lua_CFunction function);

} // namespace zrl::script
