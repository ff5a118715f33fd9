// Windowed mode: the skin package, DPI awareness and the installer window.
#include "runmodes.h"

#include "dlginstall.h"
#include "exitcodes.h"
#include "skinsession.h"
#include "ui/skinapp.h"
#include "zrlbase/unique_handle.h"
#include "jvbase/jvstatmodule.h"
#include "jvbase/trace.h"

#include <curl/curl.h>

#include <string>

namespace {

constexpr DWORD kDefaultUnionId = 40000;
constexpr UINT kStatDispatchHostString = 6001;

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

} // namespace

RunOutcome RunWindowedMode(HINSTANCE instance, const RunOptions& options, ListenWindow& listener) {
    const int appId = options.appId;
    std::wstring why;
    if (!zrl::UseCarriedSkin(instance, why)) return {zrl::exitcode::kFatalError, why};
    zrl::BecomePerMonitorDpiAware();
    const DWORD unionId = ReadUnionId();
    TRACE(L"windowed mode: app id %d, union id %u\r\n", appId, unionId);
    ReportingSession reporting(instance, appId, unionId);
    // Released after the window's loop, before statistics and libcurl shut down.
    zrl::ToolkitSession toolkit;

    CDlgInstall window(listener);
    return zrl::RunSkinWindow(window, L"the installer window");
}

