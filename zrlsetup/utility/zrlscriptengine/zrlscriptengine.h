// The script engine: the process's single Lua 5.2 interpreter, and the only way
// host code reads and writes script globals and calls the recipe's phases.
//
// Threads: a Lua state must never be entered by two threads at once. Every
// host operation below holds the engine lock (recursive) while it is inside
// the state; script functions run under the lock their caller took. The
// installer window additionally keeps out of the engine while the install
// worker runs a phase (see docs/ARCHITECTURE.md), so the lock never blocks the
// UI thread for the length of a phase.
//
// Errors: the engine never ends the process and shows nothing. A script error,
// an os.exit or a person's Abort is recorded as the run's stop and reported to
// the caller (false from the phase call); the program decides what follows.
#pragma once

#include <windows.h>
#include <mutex>
#include <string>
#include <vector>

#include <lua.hpp>

#include "payload/extractprogress.h"
#include "scripthost.h"
#include "scriptstop.h"

class ScriptCallback;

class ZRLScriptEngine {
public:
    static ZRLScriptEngine& Instance();
    virtual ~ZRLScriptEngine();

    ZRLScriptEngine(const ZRLScriptEngine&) = delete;
    ZRLScriptEngine& operator=(const ZRLScriptEngine&) = delete;

    lua_State* State() const { return state_; }
    std::unique_lock<std::recursive_mutex> Lock() const { return std::unique_lock<std::recursive_mutex>(mutex_); }

    // Loads a compiled or text chunk from this executable's resources and runs it.
    // False when it did not load or the run stopped (see Stop()).
    bool RunResourceScript(const wchar_t* type, const wchar_t* name);
    // Loads and runs a chunk held in memory; chunkName is in the ANSI code page.
    bool RunChunk(const char* data, size_t size, const char* chunkName);

    std::wstring GetGlobalString(const char* name);
    bool GetGlobalBoolean(const char* name);
    int GetGlobalInteger(const char* name);
    void SetGlobalNumber(const char* name, double value);
    void SetGlobalBoolean(const char* name, bool value);
    void SetGlobalString(const char* name, const std::wstring& value);

    // Calls the global function `name` with no arguments; nothing when it is no
    // function. False when the run has stopped (before or during the call).
    bool CallScriptEvent(const char* name);
    // Calls the function below the top `nargs` values under the error handler.
    // A failed call records the stop and leaves nothing on the stack.
    int ProtectedCall(int nargs, int nresults);

    // The first stop of the run: an error, the recipe's os.exit or a person's Abort.
    // Once stopped, no further phase or chunk runs and script functions unwind.
    void StopRun(ScriptStop stop);
    bool Stopped() const;
    ScriptStop Stop() const;

    // Who answers the script functions that would ask a person; null restores
    // the unattended host. The host must outlive its installation.
    void SetHost(IScriptHost* host);
    IScriptHost& Host() const;

    // How far the current payload extraction has come; read from any thread.
    zrl::payload::ExtractProgress& PayloadProgress() { return payloadProgress_; }

    // Files and folders the scripts scheduled for deletion at the next restart.
    void NoteRestartOperation(const std::wstring& path);
    // Whether any of them still exists, so the run needs a restart to finish.
    bool RestartPending() const;
    std::vector<std::wstring> RestartOperations() const;

    // Deletes a file or a directory tree; junctions and links inside are removed, not followed.
    // The Ex form reports each file it could not delete to the callback (path, error code)
    // and stops when the callback stopped the run.
    static void DeleteDirectories(const std::wstring& path);
    static void DeleteDirectoriesEx(const std::wstring& path, ScriptCallback* callback);

private:
    ZRLScriptEngine();

    lua_State* state_ = nullptr;
    mutable std::recursive_mutex mutex_;
    ScriptStop stop_;
    UnattendedScriptHost unattended_;
    IScriptHost* host_ = &unattended_;
    std::vector<std::wstring> restartOperations_;
    zrl::payload::ExtractProgress payloadProgress_;
};

// The error report for the error value on top of the stack: the message, then
// "      <call stack>" and one line per active function, as UTF-16.
std::wstring FormatScriptError(lua_State* L);

// The message handler of every protected call the engine makes: replaces the
// error value by its report (UTF-8) with the Lua call stack. The stop marker
// passes unchanged.
int ScriptErrorHandler(lua_State* L);
