// Engine core: state creation, resource scripts, global accessors and phase calls.
#include "zrlscriptengine.h"

#include <stdexcept>

#include "scriptfunctions.h"
#include "zrlbase/textconv.h"
#include "zrlbase/unique_handle.h"
#include "jvbase/trace.h"

// Creates the single engine on first call; RecordExit, StoppingFunction and the script functions
// in this document all reach the same Lua state through it.
ZRLScriptEngine& ZRLScriptEngine::Instance() {
    static ZRLScriptEngine engine;   // thread-safe one-time initialisation
    return engine;
}

// luaL_openlibs must run before InstallScriptExit, which replaces os.exit only when the global os
// table exists; without the standard libraries the recipe's os.exit would not be redirected. A
// state that cannot be created throws, so no engine exists without a state.
ZRLScriptEngine::ZRLScriptEngine() {
    state_ = luaL_newstate();
    if (!state_) throw std::runtime_error("luaL_newstate failed (E_FAIL)");
    luaL_openlibs(state_);
    zrl::script::InstallScriptExit(state_);
    zrl::script::RegisterModules(state_);
    zrl::script::RegisterFunctions(state_);
}

ZRLScriptEngine::~ZRLScriptEngine() {
    if (state_) {
        lua_close(state_);
        state_ = nullptr;
    }
}

// Runs a script stored in the executable's own resources. The resource name becomes the chunk name
// that Lua shows in its messages. A missing, unlockable or empty resource is traced and returns
// false without recording a stop.
bool ZRLScriptEngine::RunResourceScript(const wchar_t* type, const wchar_t* name) {
    HMODULE self = ::GetModuleHandleW(nullptr);
    HRSRC info = ::FindResourceW(self, name, type);
    zrl::UniqueResourceData data(info ? ::LoadResource(self, info) : nullptr);
    if (!data) {
        TRACE(L"LoadResource failed. Type : %s ID : %s\r\n", type, name);
        TRACE_LAST_ERROR(L"");
        return false;
    }
    const void* bytes = ::LockResource(data.Get());
    if (!bytes) {
        TRACE_LAST_ERROR(L"LockResource failed.");
        return false;
    }
    // The length bounds the load, so the loader does not need a terminator inside the resource
    // bytes.
    const DWORD size = ::SizeofResource(self, info);
    if (size == 0) {
        TRACE(L"ResSize == 0\r\n");
        return false;
    }
    const std::string chunkName = zrl::WideToAnsi(name);
    return RunChunk(static_cast<const char*>(bytes), size, chunkName.c_str());
}

bool ZRLScriptEngine::RunChunk(const char* data, size_t size, const char* chunkName) {
    auto lock = Lock();
    // Once any stop is recorded, no further chunk is even loaded.
    if (Stopped()) return false;
    lua_State* L = state_;
    // A compile error is only traced and popped. It records no stop, so later chunks and phase
    // calls still run.
    if (luaL_loadbufferx(L, data, size, chunkName, nullptr) != LUA_OK) {
        const char* message = lua_tostring(L, -1);
        TRACE(L"%s\r\n", zrl::Utf8ToWide(message ? message : "").c_str());
        TRACE(L"luaL_loadbuffer failed!\r\n");
        lua_pop(L, 1);
        return false;
    }
    // Stopped() also reports a stop that was recorded during the call without unwinding it.
    return ProtectedCall(0, 0) == LUA_OK && !Stopped();
}

// Called with the lock already held from RunChunk and CallScriptEvent, so the same thread takes it
// again here. base is the called function's index: with 5 values on the stack and nargs 2, the
// function sits at 3. The handler is inserted at 3, which pushes the function up to 4. After
// lua_pcall, removing index 3 leaves only the results or the error value.
int ZRLScriptEngine::ProtectedCall(int nargs, int nresults) {
    auto lock = Lock();
    lua_State* L = state_;
    const int base = lua_gettop(L) - nargs;
    lua_pushcfunction(L, ScriptErrorHandler);
    lua_insert(L, base);
    const int status = lua_pcall(L, nargs, nresults, base);
    lua_remove(L, base);
    if (status != LUA_OK) {
        // The handler's report, the stop marker, or (out of memory, which bypasses
        // the handler) Lua's bare message.
        if (!zrl::script::IsScriptStopMarker(L, -1)) {
            const char* message = lua_tostring(L, -1);
            ScriptStop stop;
            stop.kind = ScriptStop::Kind::Error;
            stop.report = zrl::Utf8ToWide(message ? message : "(null)");
            StopRun(std::move(stop));
        }
        lua_pop(L, 1);
    }
    return status;
}

void ZRLScriptEngine::StopRun(ScriptStop stop) {
    auto lock = Lock();
    // The first stop wins. An Error raised while unwinding from an Exit cannot replace the exit
    // code, and a stop of kind None is ignored.
    if (stop_.kind != ScriptStop::Kind::None || stop.kind == ScriptStop::Kind::None) return;
    stop_ = std::move(stop);
}

bool ZRLScriptEngine::Stopped() const {
    auto lock = Lock();
    return stop_.kind != ScriptStop::Kind::None;
}

ScriptStop ZRLScriptEngine::Stop() const {
    auto lock = Lock();
    return stop_;
}

void ZRLScriptEngine::SetHost(IScriptHost* host) {
    auto lock = Lock();
    // Passing nullptr restores the built-in unattended host, so Host always has an object to
    // return.
    host_ = host ? host : &unattended_;
}

IScriptHost& ZRLScriptEngine::Host() const {
    auto lock = Lock();
    return *host_;
}

void ZRLScriptEngine::NoteRestartOperation(const std::wstring& path) {
    auto lock = Lock();
    restartOperations_.push_back(path);
}

// A noted path counts only while it still exists on disk.
bool ZRLScriptEngine::RestartPending() const {
    auto lock = Lock();
    for (const std::wstring& path : restartOperations_) {
        if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    }
    return false;
}

std::vector<std::wstring> ZRLScriptEngine::RestartOperations() const {
    auto lock = Lock();
    return restartOperations_;
}

// Numbers come back as their text; nil, tables and other values give an empty string.
std::wstring ZRLScriptEngine::GetGlobalString(const char* name) {
    auto lock = Lock();
    lua_getglobal(state_, name);
    size_t length = 0;
    const char* text = lua_tolstring(state_, -1, &length);
    std::wstring value = text ? zrl::Utf8ToWide(std::string_view(text, length)) : std::wstring();
    lua_pop(state_, 1);
    return value;
}

bool ZRLScriptEngine::GetGlobalBoolean(const char* name) {
    auto lock = Lock();
    lua_getglobal(state_, name);
    const bool value = lua_toboolean(state_, -1) != 0;
    lua_pop(state_, 1);
    return value;
}

int ZRLScriptEngine::GetGlobalInteger(const char* name) {
    auto lock = Lock();
    lua_getglobal(state_, name);
    const int value = static_cast<int>(lua_tointegerx(state_, -1, nullptr));
    lua_pop(state_, 1);
    return value;
}

void ZRLScriptEngine::SetGlobalNumber(const char* name, double value) {
    auto lock = Lock();
    lua_pushnumber(state_, value);
    lua_setglobal(state_, name);
}

void ZRLScriptEngine::SetGlobalBoolean(const char* name, bool value) {
    auto lock = Lock();
    lua_pushboolean(state_, value ? 1 : 0);
    lua_setglobal(state_, name);
}

void ZRLScriptEngine::SetGlobalString(const char* name, const std::wstring& value) {
    auto lock = Lock();
    const std::string utf8 = zrl::WideToUtf8(value);
    lua_pushlstring(state_, utf8.data(), utf8.size());
    lua_setglobal(state_, name);
}

// A missing global, or one that is not a function, is not an error and counts as success. The
// result is false when a stop existed before the call or arose during it.
bool ZRLScriptEngine::CallScriptEvent(const char* name) {
    auto lock = Lock();
    if (Stopped()) return false;
    lua_getglobal(state_, name);
    if (lua_type(state_, -1) == LUA_TFUNCTION) {
        ProtectedCall(0, 0);
    } else {
        lua_pop(state_, 1);
    }
    return !Stopped();
}
