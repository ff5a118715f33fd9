// The install manager: the only caller of the recipe's five phase functions.
// Each phase runs under one recursive lock; the install phase first stops the
// tool programs an earlier install left in the install folder.
#pragma once

#include <windows.h>
#include <mutex>

// Worker to installer window, posted when the install phases are done.
// wParam 0: both phases ran through; 1: the run stopped (ZRLScriptEngine::Stop says why).
constexpr UINT UM_INSTALL_FINISHED = 11032;
// Installer to the listen window, sent once when the run ends (wParam: the exit code).
constexpr UINT UM_INSTALLER_DONE = 3014;

class CInstallMgr {
public:
    static CInstallMgr& Instance();
    virtual ~CInstallMgr();

    // Each runs its phase; false when the run has stopped (a script error, an
    // os.exit or Abort in this phase or before), so no later phase may run.
    bool BeforeInit();
    bool BeforeInstall();
    bool OnInstall();
    bool BeforeComplete();
    bool AfterComplete();

private:
    CInstallMgr() = default;
    bool RunPhase(const char* scriptFunction, bool stopToolsFirst);

    std::recursive_mutex phaseLock_;
};

// Stops every running copy of the programs in <install path>\Tools\<tool>\*.exe.
void KillAllToolProcess();

// Thread procedure of the windowed install worker: install and completion
// phases, then UM_INSTALL_FINISHED to the window given as the argument.
unsigned __stdcall InstallWorker(void* window);
