// Process entry of the uninstaller. Started from the install folder (by a
// person, Add/Remove Programs or a deployment tool) it runs its private copy
// and ends with the copy's exit code; as the copy, it checks the install
// folder and the deployed scripts, runs the uninstall silently or in its
// window, reports the exit code, and cleans up after the first process.
//
// This is the one way out: every stage reports how the run ended and only
// here does that become the exit code and the last log line.
#include <windows.h>
#include <shlwapi.h>

#include <string>

#include "deployedrecipe.h"
#include "parentimage.h"
#include "privatecopy.h"
#include "uninstallmodes.h"
#include "uninstalloptions.h"
#include "uninstallsession.h"
#include "zrlinstaller/exitcodes.h"
#include "zrlinstaller/interactivehost.h"
#include "zrlinstaller/logswitch.h"
#include "zrlinstaller/runoutcome.h"
#include "zrlbase/comapartment.h"
#include "zrlbase/dllsearch.h"
#include "zrlbase/protectedfolders.h"
#include "zrlbase/textconv.h"
#include "zrlscriptengine/zrlscriptengine.h"
#include "jvbase/jvbaselog.h"
#include "jvbase/trace.h"

namespace {

void InitLog() {
    wchar_t folder[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, folder);
    ::PathAddBackslashW(folder);
    CJVBaseLog::Instance().InitLogger(zrl::WideToAnsi(std::wstring(folder) + L"Uninstall.log"));
}

// A refusal deletes nothing; a person is told why in a box, a silent run only logs it.
RunOutcome Refused(const std::wstring& why, bool silent) {
    if (!silent) {
        const std::wstring text = L"卸载无法进行：\n" + why;
        ::MessageBoxW(nullptr, text.c_str(), L"卸载", MB_ICONERROR);
    }
    return {zrl::exitcode::kFatalError, L"refused: " + why};
}

// The checks that come before any script runs, then the run itself.
RunOutcome Uninstall(HINSTANCE instance, const UninstallOptions& options, const ParentImage& parentImage) {
    const std::wstring folder = zrl::CanonicalFolderPath(options.installFolder);
    if (folder.empty() || zrl::IsProtectedFolder(folder)) {
        return Refused(L"\"" + options.installFolder + L"\" is no product's install folder", options.silent);
    }
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return Refused(L"the install folder " + folder + L" does not exist", options.silent);
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        return Refused(L"the install folder " + folder + L" is a link to another place", options.silent);
    }
    DeployedRecipe deployed;
    std::wstring why;
    if (!LoadDeployedRecipe(folder, deployed, why)) return Refused(why, options.silent);

    const zrl::ComApartment com;
    UninstallSession session(folder, parentImage);
    if (!session.Prepare(deployed)) {
        if (session.Refused()) return Refused(session.RefusalReason(), options.silent);
        return session.Outcome(options.silent);
    }
    if (options.silent || !session.WantsWindow()) return RunSilentUninstall(session);
    return RunWindowedUninstall(instance, session);
}

int RunAsPrivateCopy(HINSTANCE instance, const UninstallOptions& options) {
    ParentLink parent(options);
    const ParentImage parentImage(parent.ParentImage());
    // Questions from the scripts are boxes only in a run with a window.
    InteractiveScriptHost host([&options] { return options.silent; });
    const ScopedScriptHost hostScope(host);

    const RunOutcome outcome = Uninstall(instance, options, parentImage);
    LogRunEnd(outcome);
    parent.ReportResult(outcome.exitCode);

    const bool removed = outcome.exitCode == zrl::exitcode::kSuccess ||
                         outcome.exitCode == zrl::exitcode::kRestartRequired;
    if (removed && parent.WaitForParentToEnd()) {
        parentImage.RemoveAfterParentEnded(ZRLScriptEngine::Instance().RestartOperations());
        const std::wstring folder = zrl::CanonicalFolderPath(options.installFolder);
        if (!folder.empty() && !zrl::IsProtectedFolder(folder)) ::RemoveDirectoryW(folder.c_str());
    }
    RemovePrivateCopy();
    return outcome.exitCode;
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    // Before anything can load a DLL: never from the uninstaller's own folder.
    zrl::RestrictDllSearchToSystem32();
    InitLog();
    const UninstallOptions options = ReadUninstallOptions(::GetCommandLineW());
    if (options.logSwitchGiven) AttachLogCopy(options.logFile);
    if (!options.isPrivateCopy) {
        const int code = RunPrivateCopy(options);
        TRACE(L"uninstall ended with exit code %d\r\n", code);
        return code;
    }
    return RunAsPrivateCopy(instance, options);
}
