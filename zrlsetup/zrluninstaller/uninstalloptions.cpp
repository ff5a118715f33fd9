/*
 * Parses the uninstaller's switches into UninstallOptions, and builds the switches the first
 * process passes to its private copy, which that copy reads back through ReadUninstallOptions.
 */
#include "uninstalloptions.h"

#include <cwchar>

#include "zrlinstaller/commandlineparser.h"
#include "zrlinstaller/logswitch.h"

namespace {

// Parses in base 10; text that does not start with a digit gives 0.
unsigned long Decimal(const std::wstring& text) { return std::wcstoul(text.c_str(), nullptr, 10); }

} // namespace

UninstallOptions ReadUninstallOptions(const wchar_t* commandLine) {
    const CCommandLineParser arguments(commandLine);
    UninstallOptions options;
    std::wstring value;
    options.silent = arguments.GetValue(L"S", value) ||
                     (arguments.GetValue(L"UninstallSlience", value) && value == L"true");
    options.logSwitchGiven = ReadLogSwitch(arguments, options.logFile);
    // The presence of /ZrlInstallFolder alone marks this process as the private copy.
    options.isPrivateCopy = arguments.GetValue(L"ZrlInstallFolder", options.installFolder);
    if (arguments.GetValue(L"ZrlParent", value)) options.parentProcessId = Decimal(value);
    if (arguments.GetValue(L"ZrlResult", value)) {
        // This reads back the number PrivateCopyArguments wrote with to_wstring; it names a handle
        // only because the copy inherited it.
        options.resultPipe = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(Decimal(value)));
    }
    return options;
}

std::wstring PrivateCopyArguments(const UninstallOptions& options, const std::wstring& installFolder,
                                  DWORD parentProcessId, HANDLE resultPipe) {
    std::wstring arguments;
    if (options.silent) arguments += L" /S";
    // Already a full path: the copy runs in another folder.
    if (!options.logFile.empty()) arguments += L" /Log \"" + options.logFile + L"\"";
    arguments += L" /ZrlInstallFolder \"" + installFolder + L"\"";
    arguments += L" /ZrlParent " + std::to_wstring(parentProcessId);
    arguments += L" /ZrlResult " + std::to_wstring(reinterpret_cast<ULONG_PTR>(resultPipe));
    return arguments;
}
