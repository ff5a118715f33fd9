// Silent mode: all phases on the main thread, no window, no network.
#include "runmodes.h"

#include "installmgr.h"
#include "zrlscriptengine/zrlscriptengine.h"
#include "jvbase/trace.h"

RunOutcome RunSilentMode() {
    ZRLScriptEngine& engine = ZRLScriptEngine::Instance();
    // Set before the phases so the recipe sees a silent run even when the silence came from the
    // command line.
    engine.SetGlobalBoolean("global_ss_install", true);
    TRACE(L"global_ss_install==true ~!\r\n");
    TRACE(L"start ss install!");
    engine.SetGlobalString("InstallPath", engine.GetGlobalString("global_install_path"));

    CInstallMgr& manager = CInstallMgr::Instance();
    // The && chain stops at the first phase that returns false, so no later phase runs and
    // engine.Stop() holds the reason.
    const bool ranThrough =
        manager.BeforeInstall() && manager.OnInstall() && manager.BeforeComplete() && manager.AfterComplete();
    return ranThrough ? CompletedRun() : EndStoppedRun(engine.Stop(), true);
}
