// Windowed uninstall: not built yet. A person who starts the uninstaller
// without /S is told so and nothing is removed.
#include "uninstallmodes.h"

#include "zrlinstaller/exitcodes.h"

RunOutcome RunWindowedUninstall(HINSTANCE, UninstallSession&) {
    ::MessageBoxW(nullptr, L"请使用 /S 静默卸载。", L"卸载", MB_ICONINFORMATION);
    return {zrl::exitcode::kFatalError, L"the uninstaller window is not available in this build"};
}
