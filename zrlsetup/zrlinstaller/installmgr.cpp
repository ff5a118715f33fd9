// Phase sequencing, the install worker and the tool-process clean-up.
#include "installmgr.h"

#include <shlwapi.h>
#include <string>

#include "installfolder.h"
#include "uninstalldigests.h"
#include "zrlbase/textconv.h"
#include "zrlbase/unique_handle.h"
#include "base/zrlprocesstoolhelp.h"
#include "zrlscriptengine/zrlscriptengine.h"
#include "jvbase/jvbaselog.h"

// Created on the first call and shared by the window and the install worker.
CInstallMgr& CInstallMgr::Instance() {
    static CInstallMgr manager;
    return manager;
}

CInstallMgr::~CInstallMgr() = default;

// phaseLock_ keeps phases from two threads from interleaving. A stopped run returns false without
// ending tools or calling the script, and stopToolsFirst ends running tool processes before the
// phase.
bool CInstallMgr::RunPhase(const char* scriptFunction, bool stopToolsFirst) {
    std::lock_guard<std::recursive_mutex> lock(phaseLock_);
    ZRLScriptEngine& engine = ZRLScriptEngine::Instance();
    if (engine.Stopped()) return false;
    if (stopToolsFirst) KillAllToolProcess();
    LOG_INFO("phase {}", scriptFunction);
    return engine.CallScriptEvent(scriptFunction);
}

bool CInstallMgr::BeforeInit() { return RunPhase("ZRLSE_BeforeInit", false); }
bool CInstallMgr::BeforeInstall() { return RunPhase("ZRLSE_BeforeInstall", false); }
// The folder check runs only while the run has not stopped. A refusal records an Error stop whose
// report begins with the unsafe-folder message, so RunPhase and every later phase return false.
// Digests are recorded only after ZRLSE_OnInstall succeeded.
bool CInstallMgr::OnInstall() {
    ZRLScriptEngine& engine = ZRLScriptEngine::Instance();
    std::wstring why;
    if (!engine.Stopped() && !PrepareInstallFolder(engine.GetGlobalString("global_install_path"), why)) {
        LOG_INFO("{}", zrl::WideToUtf8(why));
        ScriptStop stop;
        stop.kind = ScriptStop::Kind::Error;
        stop.report = L"安装目录不安全：" + why + L"\n";
        engine.StopRun(std::move(stop));
        return false;
    }
    if (!RunPhase("ZRLSE_OnInstall", true)) return false;
    // A failed write only costs the uninstall its check; the uninstaller then refuses, safely.
    RecordUninstallDigests();
    return true;
}
bool CInstallMgr::BeforeComplete() { return RunPhase("ZRLSE_BeforeComplete", false); }
bool CInstallMgr::AfterComplete() { return RunPhase("ZRLSE_AfterComplete", false); }

// Looks one level deep. For each subfolder of <install path>\Tools, every file directly inside
// with the extension .exe gives a process name to end; files in deeper folders are not looked at.
void KillAllToolProcess() {
    const std::wstring toolsFolder =
        ZRLScriptEngine::Instance().GetGlobalString("global_install_path") + L"\\Tools\\";
    LOG_INFO("strAppPath:{}", zrl::WideToUtf8(toolsFolder));

    WIN32_FIND_DATAW tool;
    zrl::UniqueFindHandle tools(::FindFirstFileW((toolsFolder + L"\\*.*").c_str(), &tool));
    if (!tools) return;
    do {
        if (!(tool.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        const std::wstring name = tool.cFileName;
        if (name == L"." || name == L"..") continue;

        const std::wstring toolFolder = toolsFolder + name;
        LOG_INFO("{}", zrl::FromWide(toolFolder, CP_ACP));
        WIN32_FIND_DATAW file;
        zrl::UniqueFindHandle files(::FindFirstFileW((toolFolder + L"\\*.*").c_str(), &file));
        if (!files) continue;
        do {
            if (file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            // Exact, case-sensitive: "Updater.EXE" is not a tool program.
            if (std::wstring(::PathFindExtensionW(file.cFileName)) != L".exe") continue;
            LOG_INFO("2:----{}", zrl::FromWide(file.cFileName, CP_ACP));
            TerminateProcessesByName({file.cFileName});
        } while (::FindNextFileW(files.Get(), &file));
    } while (::FindNextFileW(tools.Get(), &tool));
}

// Runs on the worker thread, and BeforeComplete runs only when OnInstall succeeded. The result
// goes back as wParam 0 for success, or 1 for a failure or stop, and PostMessageW returns at once
// so the worker never waits on the UI thread.
unsigned __stdcall InstallWorker(void* window) {
    CInstallMgr& manager = CInstallMgr::Instance();
    const bool ranThrough = manager.OnInstall() && manager.BeforeComplete();
    // The window ends the run on its thread; this thread never ends the process.
    ::PostMessageW(static_cast<HWND>(window), UM_INSTALL_FINISHED, ranThrough ? 0 : 1, 0);
    return 0;
}
