// The window a caller named with /InstallListenWnd: told once, when the run
// ends, with UM_INSTALLER_DONE (3014).
#pragma once

#include <windows.h>

class ListenWindow {
public:
    explicit ListenWindow(HWND window) : window_(window) {}

    ListenWindow(const ListenWindow&) = delete;
    ListenWindow& operator=(const ListenWindow&) = delete;

    // Sends 3014 with wParam = the exit code (0 done, 3010 done with a restart
    // needed, anything else a failure) and lParam 0. Only the first call sends.
    void NotifyRunEnded(int exitCode);

private:
    HWND window_;
    bool notified_ = false;
};
