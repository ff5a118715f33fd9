// The carried skin package, DPI awareness, the toolkit's release and the window icons.
#include "skinsession.h"

#include "ui/skinapp.h"
#include "zrlbase/dllsearch.h"
#include "zrlbase/unique_handle.h"
#include "jvbase/trace.h"

namespace zrl {

namespace {

// Rounds up to a multiple of 16: 32 stays 32, 40 becomes 48 and 0 stays 0.
int RoundUpTo16(int value) { return (value + 15) / 16 * 16; }

} // namespace

bool UseCarriedSkin(HINSTANCE instance, std::wstring& why) {
    zui::SkinApp::SetInstance(instance);
    // why is set before the first check so that each early false leaves a reason; only the archive
    // check replaces it.
    why = L"the skin package is missing";
    HRSRC info = ::FindResourceW(instance, MAKEINTRESOURCEW(249), L"ZIP");
    // A resource that is missing gives a null handle here, and the next check reports it the same
    // way as a failed load.
    UniqueResourceData data(info ? ::LoadResource(instance, info) : nullptr);
    if (!data) {
        TRACE_LAST_ERROR(L"LoadResource failed. type : ZIP, id : 249");
        return false;
    }
    const void* bytes = ::LockResource(data.Get());
    if (!bytes) {
        TRACE_LAST_ERROR(L"LockResource failed.");
        return false;
    }
    const DWORD size = ::SizeofResource(instance, info);
    // A size of zero is refused before the toolkit is given the bytes.
    if (size == 0) {
        TRACE(L"ResSize == 0\r\n");
        return false;
    }
    TRACE(L"skin package: %u bytes\r\n", size);
    if (!zui::SkinApp::SetResourceZip(bytes, size, "")) {
        why = L"the skin package is no ZIP archive";
        return false;
    }
    return true;
}

void BecomePerMonitorDpiAware() {
    // Shcore.dll is loaded at run time, so a system without the library or its export skips this
    // step without an error.
    UniqueModule shcore(LoadSystemLibrary(L"Shcore.dll"));
    if (!shcore) return;
    using SetProcessDpiAwarenessFn = HRESULT(WINAPI*)(int);
    auto setAwareness = reinterpret_cast<SetProcessDpiAwarenessFn>(
        reinterpret_cast<void*>(::GetProcAddress(shcore.Get(), "SetProcessDpiAwareness")));
    // The value 2 is PROCESS_PER_MONITOR_DPI_AWARE; the result is not checked, so a process whose
    // awareness is already set keeps it.
    if (setAwareness) setAwareness(2);   // per-monitor aware
}

// Ending the toolkit in the destructor ties its life to the scope of this object.
ToolkitSession::~ToolkitSession() { zui::SkinApp::Term(); }

WindowIcons::~WindowIcons() {
    // Only icons that loaded are destroyed.
    if (big_) ::DestroyIcon(big_);
    if (small_) ::DestroyIcon(small_);
}

void WindowIcons::Apply(HWND window) {
    // Both requests use the large-icon metrics rounded up, which is 32 by 32 at 100 % scaling.
    const int cx = RoundUpTo16(::GetSystemMetrics(SM_CXICON));
    const int cy = RoundUpTo16(::GetSystemMetrics(SM_CYICON));
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    big_ = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(128), IMAGE_ICON, cx, cy, LR_DEFAULTCOLOR));
    small_ = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(128), IMAGE_ICON, cx, cy, LR_DEFAULTCOLOR));
    // WM_SETICON is sent only for an icon that loaded, so a missing resource leaves the window's
    // current icon in place.
    if (big_) ::SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big_));
    if (small_) ::SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small_));
}

} // namespace zrl
