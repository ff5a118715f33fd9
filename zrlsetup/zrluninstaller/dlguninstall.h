// CDlgUninstall: the uninstaller window, on the skin toolkit. Four views on the
// tab layout TabMain, in the order a run takes them:
//
//   confirmation ──卸载──> progress: ZRLSE_OnUninstall on a worker
//        │                   └──> reason view ──提交 / 跳过──> progress: ZRLSE_FeedBack
//        └─ 取消, close: 1602         (only with a reason or text), ZRLSE_AfterUnintall
//                                      └──> done view ──完成, close──> the window ends
//
// Threads: everything here runs on the UI thread. Each phase runs on a worker
// thread of its own that posts UM_UNINSTALL_PHASE_DONE once; until then the
// window stays out of the script engine (what it shows of the product was read
// before) and ignores close requests. The window never ends the process.
#pragma once

#include <windows.h>
#include <string>

#include "uninstallsession.h"
#include "zrlinstaller/runoutcome.h"
#include "zrlinstaller/skinsession.h"
#include "ui/containers.h"
#include "ui/controls.h"
#include "ui/richedit.h"
#include "ui/skinwindow.h"

// Phase worker to the window: wParam 1 when the run stopped (the session's
// Outcome says why), 0 otherwise; lParam the UninstallPhase that ended.
constexpr UINT UM_UNINSTALL_PHASE_DONE = 11033;

enum class UninstallPhase { Removal = 1, Finish = 2 };

class CDlgUninstall : public zui::SkinWindow {
public:
    explicit CDlgUninstall(UninstallSession& session);

    // How the run ended, once the window is gone: 1602 when it was cancelled at
    // the confirmation, otherwise the session's outcome after the last phase
    // (0 or 3010) or after the phase that stopped (1603, an os.exit code).
    const RunOutcome& Outcome() const { return outcome_; }

    const wchar_t* GetWindowClassName() const override { return L"CDlgUninstall"; }
    std::wstring GetSkinFile() override { return L"Layout/Layout.xml"; }
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void InitWindow() override;
    void Notify(zui::Notification& msg) override;
    void OnTimer(zui::Notification& msg) override;
    LRESULT OnDestroy(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
    bool OnKey(UINT vk) override;

private:
    enum class State { Confirm, Removing, Reason, Finishing, Done, Closing };

    // Set-up, views and requests (dlguninstall.cpp).
    void LookUpControls();
    void FillInProductName();
    void OnCloseRequest();
    void OnUninstallClick();
    void OnSubmitClick();
    void OnSkipClick();
    void UpdateSubmitButton();
    UninstallFeedback CollectFeedback() const;
    // Selects a view and traces it ("uninstaller view: <name>").
    void ShowView(zui::Control* view, const wchar_t* name);
    void ShowReasonView();
    void ShowDoneView();
    void CloseNow();

    // Phases and progress (uninstallprogress.cpp).
    void StartPhase(UninstallPhase phase, bool clearUserData, const UninstallFeedback* feedback);
    void OnPhaseDone(bool stopped, UninstallPhase phase);
    void ProgressTick();
    void SetProgress(int value);
    // A phase stopped the run: the session reports it (a script error in its box), then the window closes.
    void EndStoppedRun();

    UninstallSession& session_;
    RunOutcome outcome_;
    State state_ = State::Confirm;
    UninstallPhase phase_ = UninstallPhase::Removal;   // the phase the progress view shows
    zrl::WindowIcons icons_;

    zui::TabLayout* tabMain_ = nullptr;
    zui::VerticalLayout* vertConfirmView_ = nullptr;
    zui::VerticalLayout* vertProgressView_ = nullptr;
    zui::VerticalLayout* vertReasonView_ = nullptr;
    zui::VerticalLayout* vertDoneView_ = nullptr;
    zui::HorizontalLayout* horizCaptionBtn_ = nullptr;
    zui::Option* checkClearUserData_ = nullptr;
    zui::Progress* progressUninstall_ = nullptr;
    zui::Label* labelProgressTitle_ = nullptr;
    zui::Label* labelProgressNote_ = nullptr;
    zui::Label* labelProgressValue_ = nullptr;
    zui::RichEdit* editSuggest_ = nullptr;
    zui::RichEdit* editContact_ = nullptr;
    zui::Button* btnSubmit_ = nullptr;
    zui::Label* labelDoneNote_ = nullptr;
    zui::Button* btnDone_ = nullptr;
};
