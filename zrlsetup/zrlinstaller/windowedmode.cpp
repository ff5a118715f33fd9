// Windowed mode: the skin package, DPI awareness and the installer window.
#include "runmodes.h"

#include "dlginstall.h"
#include "exitcodes.h"
#include "ui/skinapp.h"
#include "zrlbase/dllsearch.h"
#include "zrlbase/unique_handle.h"
#include "jvbase/jvstatmodule.h"
#include "jvbase/trace.h"

#include <curl/curl.h>

#include <string>

namespace {

constexpr DWORD kDefaultUnionId = 40000;
constexpr UINT kStatDispatchHostString = 6001;

struct SkinPackage {
    const void* data = nullptr;
    DWORD size = 0;
};

// The skin ZIP (resource ZIP/249), valid for the life of the process.
bool LoadSkinPackage(HINSTANCE instance, SkinPackage& skin) {
    HRSRC info = ::FindResourceW(instance, MAKEINTRESOURCEW(249), L"ZIP");
    zrl::UniqueResourceData data(info ? ::LoadResource(instance, info) : nullptr);
    if (!data) {
        TRACE_LAST_ERROR(L"LoadResource failed. type : XML, id : LAYOUT.XML");
        return false;
    }
    skin.data = ::LockResource(data.Get());
    if (!skin.data) {
        TRACE_LAST_ERROR(L"LockResource failed.");
        return false;
    }
    skin.size = ::SizeofResource(instance, info);
    if (skin.size == 0) {
        TRACE(L"ResSize == 0\r\n");
        return false;
    }
    return true;
}

void BecomePerMonitorDpiAware() {
    zrl::UniqueModule shcore(zrl::LoadSystemLibrary(L"Shcore.dll"));
    if (!shcore) return;
    using SetProcessDpiAwarenessFn = HRESULT(WINAPI*)(int);
    auto setAwareness = reinterpret_cast<SetProcessDpiAwarenessFn>(
        reinterpret_cast<void*>(::GetProcAddress(shcore.Get(), "SetProcessDpiAwareness")));
    if (setAwareness) setAwareness(2);   // per-monitor aware
}

// The channel id for the statistics module: HKCU\SOFTWARE\tarnwick "UnionId", at least 100.
DWORD ReadUnionId() {
    zrl::UniqueRegKey key;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\tarnwick", 0, KEY_READ, key.Put()) != ERROR_SUCCESS) {
        return kDefaultUnionId;
    }
    DWORD value = 0, size = sizeof value;
    if (::RegQueryValueExW(key.Get(), L"UnionId", nullptr, nullptr,
                           reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        value < 100) {
        return kDefaultUnionId;
    }
    return value;
}

// The statistics dispatch host carried in the executable's string table.
std::wstring StatDispatchHost(HINSTANCE instance) {
    const wchar_t* text = nullptr;
    const int length = ::LoadStringW(instance, kStatDispatchHostString, reinterpret_cast<LPWSTR>(&text), 0);
    return length > 0 ? std::wstring(text, static_cast<size_t>(length)) : std::wstring();
}

// libcurl and the statistics module for the length of the window's life:
// set up before the window is created, shut down after its message loop.
class ReportingSession {
public:
    ReportingSession(HINSTANCE instance, int appId, DWORD unionId) {
        ::curl_global_init(CURL_GLOBAL_ALL);
        JVStatModule::Instance()->Init(appId, static_cast<int>(unionId), StatDispatchHost(instance), L"");
    }
    ~ReportingSession() {
        JVStatModule::Instance()->Shutdown();
        ::curl_global_cleanup();
    }
    ReportingSession(const ReportingSession&) = delete;
    ReportingSession& operator=(const ReportingSession&) = delete;
};

// The toolkit's shared fonts, images and GDI+ are released when the window's
// message loop has ended, before statistics and libcurl shut down.
class ToolkitSession {
public:
    ToolkitSession() = default;
    ~ToolkitSession() { zui::SkinApp::Term(); }
    ToolkitSession(const ToolkitSession&) = delete;
    ToolkitSession& operator=(const ToolkitSession&) = delete;
};

// WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VISIBLE
constexpr DWORD kWindowStyle = 0x96C80000;

} // namespace

RunOutcome RunWindowedMode(HINSTANCE instance, const RunOptions& options, ListenWindow& listener) {
    const int appId = options.appId;
    zui::SkinApp::SetInstance(instance);
    SkinPackage skin;
    if (!LoadSkinPackage(instance, skin)) return {zrl::exitcode::kFatalError, L"the skin package is missing"};
    if (!zui::SkinApp::SetResourceZip(skin.data, skin.size, "")) {
        return {zrl::exitcode::kFatalError, L"the skin package is no ZIP archive"};
    }
    BecomePerMonitorDpiAware();
    const DWORD unionId = ReadUnionId();
    TRACE(L"windowed mode: skin %u bytes, app id %d, union id %u\r\n", skin.size, appId, unionId);
    ReportingSession reporting(instance, appId, unionId);
    ToolkitSession toolkit;

    CDlgInstall window(listener);
    if (!window.Create(nullptr, L"", kWindowStyle, WS_EX_WINDOWEDGE)) {
        TRACE_LAST_ERROR(L"the installer window could not be created");
        const std::wstring why = window.BuildError().empty() ? L"the installer window could not be created"
                                                              : L"the skin does not build: " + window.BuildError();
        return {zrl::exitcode::kFatalError, why};
    }
    zui::SkinApp::MessageLoop();
    return window.Outcome();
}

