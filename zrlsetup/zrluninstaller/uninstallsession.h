// The script side of one uninstall: the deployed configuration (Uninst.dar0)
// and uninstall recipe (Uninst.dar1) run in the same engine the installer
// hosts, and the recipe's phases are called in their order:
//   Prepare()   chunks, the globals the recipe reads, ZRLSE_BeforeInit
//   Uninstall() ClearUserData, ZRLSE_OnUninstall
//   FeedBack()  ReasonID, tbSuggest, tbContact, ZRLSE_FeedBack (only with a reason)
//   Finish()    ZRLSE_AfterUnintall
// Each returns false once the run has stopped (a script error, the recipe's
// os.exit or a refusal); no later phase may then run and Outcome() says why.
//
// Threads: calls may come from any one thread at a time (the window runs the
// phases on a worker); the window must not read globals while a phase runs.
#pragma once

#include <string>

#include "deployedrecipe.h"
#include "parentimage.h"
#include "zrlinstaller/runoutcome.h"

struct UninstallFeedback {
    std::wstring reasonIds;   // ids of the chosen reasons, comma separated ("1,3")
    std::wstring suggestion;
    std::wstring contact;
};

class UninstallSession {
public:
    // installFolder: the install folder in canonical form; parentImage: the
    // first process's executable, deleted at the end when the recipe leaves it.
    UninstallSession(std::wstring installFolder, const ParentImage& parentImage);

    // Runs the verified chunks, then ZRLSE_BeforeInit. Refuses (1603) an install
    // folder without the product's main program, or one the recipe moves away from.
    bool Prepare(const DeployedRecipe& deployed);
    bool Uninstall(bool clearUserData);
    bool FeedBack(const UninstallFeedback& feedback);
    bool Finish();

    // Read after Prepare(), before the first phase that follows it.
    bool WantsWindow() const { return wantsWindow_; }        // global_uninstall_useui
    const std::wstring& ProductName() const { return productName_; }

    // After a false: the stop (or the refusal) as an exit code; after Finish():
    // 0, or 3010 when files remain for the next restart. silent: a script error
    // goes to the log instead of the error box.
    RunOutcome Outcome(bool silent) const;

    // Prepare() found the folder or the recipe unfit: nothing was deleted.
    bool Refused() const { return refused_; }
    const std::wstring& RefusalReason() const { return refusal_; }

private:
    bool Refuse(std::wstring why);

    std::wstring installFolder_;
    const ParentImage& parentImage_;
    bool wantsWindow_ = true;
    std::wstring productName_;
    bool refused_ = false;
    std::wstring refusal_;
};
