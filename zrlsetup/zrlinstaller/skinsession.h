// What the installer and uninstaller windows share around their window: the
// skin package carried as resource ZIP/249, per-monitor DPI awareness, the
// toolkit's release when the window's message loop has ended, and the
// program icon on the window.
#pragma once

#include <windows.h>

#include <string>

#include "exitcodes.h"
#include "runoutcome.h"
#include "ui/skinapp.h"
#include "jvbase/trace.h"

namespace zrl {

// WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VISIBLE; the
// skinned window drops the caption and draws its own.
constexpr DWORD kSkinWindowStyle = 0x96C80000;

// Hands the executable's skin package to the toolkit (it stays valid for the
// life of the process). False with `why` when the resource is missing or no ZIP archive.
bool UseCarriedSkin(HINSTANCE instance, std::wstring& why);

// Per-monitor DPI awareness, where the system offers it (Shcore.dll, run time).
void BecomePerMonitorDpiAware();

// The toolkit's shared fonts, images and GDI+ are released when this ends:
// create it before the window, so it outlives the window's message loop.
class ToolkitSession {
public:
    ToolkitSession() = default;
    ~ToolkitSession();
    ToolkitSession(const ToolkitSession&) = delete;
    ToolkitSession& operator=(const ToolkitSession&) = delete;
};

// Icon 128 of the executable as the window's big and small icon, destroyed with this object.
class WindowIcons {
public:
    WindowIcons() = default;
    ~WindowIcons();
    WindowIcons(const WindowIcons&) = delete;
    WindowIcons& operator=(const WindowIcons&) = delete;
    void Apply(HWND window);

private:
    HICON big_ = nullptr, small_ = nullptr;
};

// Creates a program's skinned window, runs the toolkit's message loop until the
// window is gone and returns how the window ended the run. A window that
// cannot be made (no window, a skin that does not build) ends it with 1603.
template <typename Window>
RunOutcome RunSkinWindow(Window& window, const std::wstring& what) {
    if (!window.Create(nullptr, L"", kSkinWindowStyle, WS_EX_WINDOWEDGE)) {
        TRACE_LAST_ERROR((what + L" could not be created").c_str());
        return {exitcode::kFatalError, window.BuildError().empty() ? what + L" could not be created"
                                                                   : L"the skin does not build: " + window.BuildError()};
    }
    zui::SkinApp::MessageLoop();
    return window.Outcome();
}

} // namespace zrl
