// The install folder, made safe before the install phase writes into it. The
// folder may come from the window, /path: or the user-writable HKCU AppPath,
// and a folder outside Program Files (C:\Tarnwick, D:\Tarnwick) inherits a
// DACL that lets any user write, while the recipe registers a LocalSystem
// service from it and the installer loads DLLs from it.
#pragma once

#include <string>

// Refuses a folder that is a link or junction, a drive root or a system folder;
// gives any other folder outside Program Files the protected DACL (created with
// it, or re-applied to a folder that exists). False with `why` on a refusal.
bool PrepareInstallFolder(const std::wstring& folder, std::wstring& why);
