// Windowed uninstall: the skin package carried by the uninstaller, DPI
// awareness and the uninstaller window, whose run ends the uninstall.
#include "uninstallmodes.h"

#include "dlguninstall.h"
#include "zrlinstaller/exitcodes.h"
#include "zrlinstaller/skinsession.h"
#include "ui/skinapp.h"
#include "jvbase/trace.h"

RunOutcome RunWindowedUninstall(HINSTANCE instance, UninstallSession& session) {
    std::wstring why;
    if (!zrl::UseCarriedSkin(instance, why)) return {zrl::exitcode::kFatalError, why};
    zrl::BecomePerMonitorDpiAware();
    // Released after the window's loop has ended.
    zrl::ToolkitSession toolkit;

    CDlgUninstall window(session);
    return zrl::RunSkinWindow(window, L"the uninstaller window");
}
