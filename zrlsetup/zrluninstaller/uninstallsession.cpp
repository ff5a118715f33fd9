/*
 * Drives the script engine through one uninstall, and checks that the recipe really targets the
 * verified install folder before anything is deleted. Prepare loads the two chunks and runs
 * ZRLSE_BeforeInit, recording a refusal when the folder or the recipe does not fit. The phase
 * methods then set the globals each event reads and call that event. Outcome turns the end state
 * into an exit code, checking in this order: a refusal, an engine stop, leftover restart
 * operations other than the first process's image, and finally success.
 */
#include "uninstallsession.h"

#include <shlwapi.h>

#include "zrlinstaller/exitcodes.h"
#include "zrlbase/protectedfolders.h"
#include "zrlscriptengine/zrlscriptengine.h"
#include "jvbase/trace.h"

namespace {

bool IsFile(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

UninstallSession::UninstallSession(std::wstring installFolder, const ParentImage& parentImage)
    : installFolder_(std::move(installFolder)), parentImage_(parentImage) {}

// It returns false so a check can end Prepare with return Refuse(...), while Outcome later reports
// the reason.
bool UninstallSession::Refuse(std::wstring why) {
    refused_ = true;
    refusal_ = std::move(why);
    return false;
}

bool UninstallSession::Prepare(const DeployedRecipe& deployed) {
    ZRLScriptEngine& engine = ZRLScriptEngine::Instance();
    if (!engine.RunChunk(deployed.config.data(), deployed.config.size(), "@Uninst.dar0")) {
        // A chunk that stopped the engine itself is not a refusal; Outcome reports that stop
        // instead.
        if (!engine.Stopped()) return Refuse(L"Uninst.dar0 does not load");
        return false;
    }
    const std::wstring mainProgram = engine.GetGlobalString("global_main_app_name_inner");
    // The name must be bare, with no separator or drive colon, so it cannot point outside the
    // folder. It must also name a file there, not a folder.
    if (mainProgram.empty() || mainProgram.find_first_of(L"\\/:") != std::wstring::npos ||
        !IsFile(installFolder_ + L"\\" + mainProgram)) {
        return Refuse(L"the install folder " + installFolder_ + L" does not hold the product's program \"" +
                      mainProgram + L"\"");
    }
    if (!engine.RunChunk(deployed.recipe.data(), deployed.recipe.size(), "@Uninst.dar1")) {
        if (!engine.Stopped()) return Refuse(L"Uninst.dar1 does not load");
        return false;
    }
    // These globals are set after the recipe chunk loads and before ZRLSE_BeforeInit, which may
    // read or change them.
    engine.SetGlobalString("global_install_path", installFolder_);
    if (!parentImage_.Path().empty()) engine.SetGlobalString("_Uninstall_Path", parentImage_.Path());
    engine.SetGlobalBoolean("ClearUserData", false);
    if (!engine.CallScriptEvent("ZRLSE_BeforeInit")) return false;

    // The recipe deletes global_install_path recursively: it must still be the folder checked.
    const std::wstring target = zrl::CanonicalFolderPath(engine.GetGlobalString("global_install_path"));
    // An empty result from CanonicalFolderPath is refused just like a different folder.
    if (target.empty() || !zrl::SamePath(target, installFolder_)) {
        return Refuse(L"the uninstall recipe names another install folder (" +
                      engine.GetGlobalString("global_install_path") + L") than " + installFolder_);
    }
    // These are read only after ZRLSE_BeforeInit, because the recipe may set them there.
    wantsWindow_ = engine.GetGlobalBoolean("global_uninstall_useui");
    productName_ = engine.GetGlobalString("global_product_name");
    return true;
}

bool UninstallSession::Uninstall(bool clearUserData) {
    ZRLScriptEngine& engine = ZRLScriptEngine::Instance();
    // This is set on each call, replacing the false that Prepare stored.
    engine.SetGlobalBoolean("ClearUserData", clearUserData);
    return engine.CallScriptEvent("ZRLSE_OnUninstall");
}

bool UninstallSession::FeedBack(const UninstallFeedback& feedback) {
    ZRLScriptEngine& engine = ZRLScriptEngine::Instance();
    engine.SetGlobalString("ReasonID", feedback.reasonIds);
    engine.SetGlobalString("tbSuggest", feedback.suggestion);
    engine.SetGlobalString("tbContact", feedback.contact);
    return engine.CallScriptEvent("ZRLSE_FeedBack");
}

bool UninstallSession::Finish() { return ZRLScriptEngine::Instance().CallScriptEvent("ZRLSE_AfterUnintall"); }

RunOutcome UninstallSession::Outcome(bool silent) const {
    // A refusal wins even when the engine has also stopped.
    if (refused_) return {zrl::exitcode::kFatalError, L"refused: " + refusal_};
    ZRLScriptEngine& engine = ZRLScriptEngine::Instance();
    if (engine.Stopped()) return EndStoppedRun(engine.Stop(), silent);
    // Restart operations that hold only the first process's image do not count, because
    // RemoveAfterParentEnded deletes them once that process ends.
    const std::vector<std::wstring> left = parentImage_.RealLeftovers(engine.RestartOperations());
    if (!left.empty()) {
        // With three leftovers A, B and C, the text reads "completed; A and 2 more go at the next
        // restart".
        return {zrl::exitcode::kRestartRequired, L"completed; " + left.front() + L" and " +
                                                     std::to_wstring(left.size() - 1) +
                                                     L" more go at the next restart"};
    }
    return {zrl::exitcode::kSuccess, L"completed"};
}
