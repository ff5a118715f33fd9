// UM_INSTALLER_DONE to the listen window, once.
#include "listenwindow.h"

#include "installmgr.h"
#include "jvbase/trace.h"

namespace {

// A listener that stopped answering cannot hold the installer longer than this.
constexpr UINT kListenerTimeoutMs = 60000;

} // namespace

void ListenWindow::NotifyRunEnded(int exitCode) {
    if (notified_) return;
    notified_ = true;
    // IsWindow also keeps a value of 0xFFFF (HWND_BROADCAST) from reaching every window.
    if (!window_ || !::IsWindow(window_)) return;
    DWORD_PTR result = 0;
    if (!::SendMessageTimeoutW(window_, UM_INSTALLER_DONE, static_cast<WPARAM>(exitCode), 0, SMTO_ABORTIFHUNG,
                               kListenerTimeoutMs, &result)) {
        TRACE_LAST_ERROR(L"the listen window did not take UM_INSTALLER_DONE");
    }
}
