// DPI: monitor query through Shcore.dll (loaded at run time) and the scale steps.
#include "dpi.h"

#include "zrlbase/dllsearch.h"

namespace zui {

int StepDpi(int dpi) {
    if (dpi >= 192) return 192;
    if (dpi >= 168) return 168;
    if (dpi >= 144) return 144;
    if (dpi >= 120) return 120;
    if (dpi >= 96) return 96;
    return dpi;
}

int ScaleForDpi(int dpi) { return ::MulDiv(StepDpi(dpi), 100, 96); }

int MonitorDpi(HWND window) {
    HMONITOR monitor = ::MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY);
    using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    static HMODULE shcore = zrl::LoadSystemLibrary(L"Shcore.dll");   // kept for the process
    auto getDpi = shcore ? reinterpret_cast<GetDpiForMonitorFn>(
                               reinterpret_cast<void*>(::GetProcAddress(shcore, "GetDpiForMonitor")))
                         : nullptr;
    if (getDpi) {
        UINT x = 0, y = 0;
        if (SUCCEEDED(getDpi(monitor, 0 /* MDT_EFFECTIVE_DPI */, &x, &y))) return int(x);
    }
    // No per-monitor DPI (Shcore missing or the query failed): the system DPI.
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
    ::ReleaseDC(nullptr, screen);
    return dpi;
}

} // namespace zui
