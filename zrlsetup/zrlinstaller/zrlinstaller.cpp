// Process entry of the installer: prepares the log, reads the command line,
// loads the configuration script and the recipe, applies the single-instance
// rule, runs the first phase and then the silent or windowed mode.
//
// This is the one way out: every stage reports how the run ended, and only
// here does that become the exit code, the last log line and the listen
// window's message. Nothing below ends the process, so every destructor runs.
#include <windows.h>
#include <objbase.h>
#include <shlwapi.h>
#include <string>

#include "appinstance.h"
#include "commandlineparser.h"
#include "exitcodes.h"
#include "installlock.h"
#include "installmgr.h"
#include "interactivehost.h"
#include "listenwindow.h"
#include "logswitch.h"
#include "runmodes.h"
#include "runoptions.h"
#include "runoutcome.h"
#include "zrlbase/comapartment.h"
#include "zrlbase/dllsearch.h"
#include "zrlbase/textconv.h"
#include "zrlbase/unique_handle.h"
#include "zrlscriptengine/zrlscriptengine.h"
#include "jvbase/jvbaselog.h"
#include "jvbase/trace.h"

namespace {

// The base name the daily log is derived from (Install_YYYY-MM-DD.log).
std::wstring LogPath() {
    wchar_t folder[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, folder);
    ::PathAddBackslashW(folder);
    return std::wstring(folder) + L"Install.log";
}

// The daily file the logger really writes goes at the next restart.
void ScheduleLogDeletion() {
    const std::string file = CJVBaseLog::Instance().FileName();
    if (!file.empty()) ::MoveFileExA(file.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

// A chunk that returned false: it did not load, or its body stopped the run.
RunOutcome ChunkFailed(const wchar_t* chunk, const RunOptions& options) {
    TRACE(L"DoResLua failed, %s", chunk);
    ZRLScriptEngine& engine = ZRLScriptEngine::Instance();
    if (engine.Stopped()) return EndStoppedRun(engine.Stop(), IsSilentRun(options));
    return {zrl::exitcode::kFatalError, std::wstring(chunk) + L" did not load"};
}

RunOutcome RunInstall(HINSTANCE instance, RunOptions& options, ListenWindow& listener) {
    ZRLScriptEngine& engine = ZRLScriptEngine::Instance();
    if (!engine.RunResourceScript(L"LUA", L"GLOBAL_VAR.LUAC")) return ChunkFailed(L"GLOBAL_VAR.LUAC", options);
    if (!engine.RunResourceScript(L"LUA", L"INSTSCRIPT.LUAC")) return ChunkFailed(L"INSTSCRIPT.LUAC", options);

    ReadInstanceOptions(options);
    const zrl::UniqueHandle otherInstance(CreateAppInstance(options.instanceName, options.appId));
    if (otherInstance && !options.silenceKeyGiven) {
        TRACE(L"CreateAppInstance return true");
        return {zrl::exitcode::kAnotherInstance, L"another copy of this installer is running"};
    }

    const zrl::ComApartment com;   // the main thread's apartment, for the run's length
    if (!CInstallMgr::Instance().BeforeInit()) return EndStoppedRun(engine.Stop(), IsSilentRun(options));

    options.silent = IsSilentRun(options);
    options.modeDecided = true;
    // Silent runs may start beside another copy (/InstallSlience), but two of them
    // never install at once: the later one changes nothing and ends with 1618.
    InstallLock installLock;
    if (options.silent && !installLock.Acquire(AppInstanceObjectName(options.instanceName, options.appId)))
        return {zrl::exitcode::kAnotherInstance, L"another silent install of this product is running"};
    return options.silent ? RunSilentMode() : RunWindowedMode(instance, options, listener);
}

int RunInstaller(HINSTANCE instance) {
    const std::wstring logPath = LogPath();
    ::DeleteFileW(logPath.c_str());
    CJVBaseLog::Instance().InitLogger(zrl::WideToAnsi(logPath));

    const CCommandLineParser arguments(::GetCommandLineW());
    std::wstring logCopy;
    if (ReadLogSwitch(arguments, logCopy)) AttachLogCopy(logCopy);
    RunOptions options = ReadRunOptions(arguments);
    // Questions from the scripts are boxes only while nobody asked for silence.
    InteractiveScriptHost host([&options] { return IsSilentRun(options); });
    const ScopedScriptHost hostScope(host);
    ListenWindow listener(options.listenWindow);

    const RunOutcome outcome = RunInstall(instance, options, listener);
    LogRunEnd(outcome);
    listener.NotifyRunEnded(outcome.exitCode);
    if (outcome.exitCode == zrl::exitcode::kSuccess || outcome.exitCode == zrl::exitcode::kRestartRequired) {
        ScheduleLogDeletion();
    }
    return outcome.exitCode;
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    // Before anything can load a DLL: never from the installer's own folder.
    zrl::RestrictDllSearchToSystem32();
    return RunInstaller(instance);
}
