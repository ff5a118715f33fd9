// The uninstaller's command line. A person or a deployment tool gives only
// the silence switches and /Log; the other switches are passed by the uninstaller to
// its own private copy (see privatecopy.h).
#pragma once

#include <windows.h>
#include <string>

struct UninstallOptions {
    bool silent = false;          // /S, or /UninstallSlience true
    bool logSwitchGiven = false;  // /Log <path>: a copy of the log there
    std::wstring logFile;         // its full path; empty when it names no usable file
    // Set only in the private copy:
    bool isPrivateCopy = false;   // /ZrlInstallFolder given
    std::wstring installFolder;   // /ZrlInstallFolder <folder>
    DWORD parentProcessId = 0;    // /ZrlParent <decimal process id>
    HANDLE resultPipe = nullptr;  // /ZrlResult <decimal inherited handle>: where the exit code goes
};

UninstallOptions ReadUninstallOptions(const wchar_t* commandLine);

// The switches the first process hands its private copy.
std::wstring PrivateCopyArguments(const UninstallOptions& options, const std::wstring& installFolder,
                                  DWORD parentProcessId, HANDLE resultPipe);
