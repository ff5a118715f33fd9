// The run options from the command line and the configuration script.
#include "runoptions.h"

#include <cwchar>

#include "commandlineparser.h"
#include "zrlscriptengine/zrlscriptengine.h"

namespace {

constexpr wchar_t kDefaultInstanceName[] = L"Global\\{A043B702-166A-4FB8-9733-E2BC4713F36F}";

} // namespace

RunOptions ReadRunOptions(const CCommandLineParser& arguments) {
    RunOptions options;
    std::wstring value;
    // Only the exact text "true" asks for silence, so "TRUE" or "1" sets only silenceKeyGiven.
    options.silenceKeyGiven = arguments.GetValue(L"InstallSlience", value);
    options.silenceRequested = options.silenceKeyGiven && value == L"true";
    if (arguments.GetValue(L"InstallListenWnd", value)) {
        // Decimal only: "0x1A2B" reads as 0, no listen window.
        options.listenWindow = reinterpret_cast<HWND>(
            static_cast<ULONG_PTR>(std::wcstoul(value.c_str(), nullptr, 10)));
    }
    return options;
}

void ReadInstanceOptions(RunOptions& options) {
    ZRLScriptEngine& engine = ZRLScriptEngine::Instance();
    options.instanceName = engine.GetGlobalString("global_install_mutex_guid");
    options.appId = engine.GetGlobalInteger("global_app_id");
    // A recipe that names its own instance name gets appId 0; only the default name keeps the
    // recipe's global_app_id.
    if (options.instanceName.empty()) {
        options.instanceName = kDefaultInstanceName;
    } else {
        options.appId = 0;
    }
}

bool IsSilentRun(const RunOptions& options) {
    // Once modeDecided is set, later changes by the scripts no longer move the mode; before that,
    // the recipe makes the run silent only when global_enable_ss_install and global_ss_install are
    // both true.
    if (options.modeDecided) return options.silent;
    if (options.silenceRequested) return true;
    ZRLScriptEngine& engine = ZRLScriptEngine::Instance();
    return engine.GetGlobalBoolean("global_enable_ss_install") && engine.GetGlobalBoolean("global_ss_install");
}
