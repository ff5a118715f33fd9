// The single-instance mutex and foreground activation.
#include "appinstance.h"

#include <cwchar>

#include "jvbase/trace.h"

// Returns the name unchanged for app id 0 and otherwise appends the id in decimal, so "Setup" with
// id 7 gives "Setup7".
std::wstring AppInstanceObjectName(const std::wstring& instanceName, int appId) {
    if (appId == 0) return instanceName;
    return instanceName + std::to_wstring(appId);
}

// Returns the mutex handle only when the name already existed, after bringing an existing
// CDlgInstall window forward. It returns null when this process created the name, when creation
// failed or when the name is too long, so a non-null result means another instance holds it.
HANDLE CreateAppInstance(const std::wstring& instanceName, int appId) {
    // A null DACL: installers of every user and session must see the one name.
    SECURITY_DESCRIPTOR descriptor;
    ::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    ::SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, TRUE};

    const std::wstring objectName = AppInstanceObjectName(instanceName, appId);
    if (objectName.size() >= MAX_PATH) {
        TRACE(L"instance name too long, running without single-instance check\r\n");
        return nullptr;
    }
    TRACE(L" szObjectName = %s ", objectName.c_str());

    // GetLastError is read straight after CreateMutexW, which sets ERROR_ALREADY_EXISTS when it
    // opened a mutex that already existed.
    HANDLE mutex = ::CreateMutexW(&attributes, FALSE, objectName.c_str());
    if (mutex && ::GetLastError() == ERROR_ALREADY_EXISTS) {
        if (HWND running = ::FindWindowW(L"CDlgInstall", nullptr)) {
            ::SwitchToThisWindow(running, TRUE);
        }
        return mutex;
    }
    // A newly created mutex stays open until the process ends: it holds the name.
    return nullptr;
}

// Joins this thread's input to the foreground thread's so that SetForegroundWindow can take
// effect. Setting and then clearing topmost lifts the window above the others without leaving it
// topmost.
void BringWindowToFront(HWND window) {
    const DWORD foregroundThread = ::GetWindowThreadProcessId(::GetForegroundWindow(), nullptr);
    const DWORD currentThread = ::GetCurrentThreadId();
    ::AttachThreadInput(currentThread, foregroundThread, TRUE);
    ::ShowWindow(window, SW_SHOWNORMAL);
    ::SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::SetForegroundWindow(window);
    ::AttachThreadInput(currentThread, foregroundThread, FALSE);
}
