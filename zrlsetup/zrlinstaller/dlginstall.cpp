// CDlgInstall: construction, set-up, the notification map, the close request,
// the licence link and the consent check box.
#include "dlginstall.h"

#include <shellapi.h>

#include "installmgr.h"
#include "exitcodes.h"
#include "zrlbase/textconv.h"
#include "zrlscriptengine/zrlscriptengine.h"
#include "jvbase/trace.h"

namespace {

// Only a run whose global_app_id equals this value keeps the InstallSearchServer option visible on
// the start view.
constexpr int kProductIdWithSearchServer = 158;

} // namespace

// The outcome starts as a user cancel, so a window closed before the install began reports that
// without further code.
CDlgInstall::CDlgInstall(ListenWindow& listener)
    : listener_(listener),
      outcome_{zrl::exitcode::kUserCancelled, L"the installer window was closed before the install started"} {}

// Controls are looked up before ApplyScriptDefaults, which works on checkAutoStartup_, and before
// the option is hidden. The title is the product name followed by the word for install.
void CDlgInstall::InitWindow() {
    icons_.Apply(GetHWND());
    ZRLScriptEngine& engine = ZRLScriptEngine::Instance();
    const std::wstring title = engine.GetGlobalString("global_product_name") + L"安装";
    ::SetWindowTextW(GetHWND(), title.c_str());
    LookUpControls();
    if (engine.GetGlobalInteger("global_app_id") != kProductIdWithSearchServer) {
        if (auto* option = FindControl<zui::Option>(L"InstallSearchServer", L"Option", vertInitView_)) {
            option->SetVisible(false);
        }
    }
    ApplyMonitorDpi();
    ApplyScriptDefaults();
    CenterWindow();
}

// Each pointer stays null when its control is absent from the layout, and the handlers check the
// ones they use before touching them.
void CDlgInstall::LookUpControls() {
    tabMain_ = FindControl<zui::TabLayout>(L"TabMain", L"TabLayout");
    vertInitView_ = FindControl<zui::VerticalLayout>(L"VertInitView", L"VerticalLayout");
    vertInstallView_ = FindControl<zui::VerticalLayout>(L"VertInstallView", L"VerticalLayout");
    vertUpdateView_ = FindControl<zui::VerticalLayout>(L"VertUpdateView", L"VerticalLayout");
    vertCompleteView_ = FindControl<zui::VerticalLayout>(L"VertCompleteView", L"VerticalLayout");
    vertInfoTipView_ = FindControl<zui::VerticalLayout>(L"VertInfoTipView", L"VerticalLayout");
    horizCaptionBtn_ = FindControl<zui::HorizontalLayout>(L"HorizCaptionBtn", L"HorizontalLayout");
    // A lookup inside a missing view finds nothing.
    if (vertInitView_) {
        btnInstall_ = FindControl<zui::Button>(L"BtnInstall", L"Button", vertInitView_);
        editInstallPath_ = FindControl<zui::RichEdit>(L"EditInstallPath", L"RichEdit", vertInitView_);
        checkDesktopLaunch_ = FindControl<zui::Option>(L"CheckDesktopLaunch", L"Option", vertInitView_);
        checkAutoStartup_ = FindControl<zui::Option>(L"CheckAutoStartup", L"Option", vertInitView_);
        checkLicence_ = FindControl<zui::Option>(L"CheckLicence", L"Option", vertInitView_);
        labelVoduda_ = FindControl<zui::Label>(L"LabelVoduda", L"Label", vertInitView_);
    }
    if (vertInstallView_) {
        progressInstall_ = FindControl<zui::Progress>(L"ProgressInstall", L"Progress", vertInstallView_);
        labelInstallValue_ = FindControl<zui::Label>(L"LabelInstallValue", L"Label", vertInstallView_);
    }
    if (vertCompleteView_) {
        horizNumber_ = FindControl<zui::HorizontalLayout>(L"HorizNumber", L"HorizontalLayout", vertCompleteView_);
        btnStart_ = FindControl<zui::Button>(L"BtnStart", L"Button", vertCompleteView_);
        completeViewLabel_ = FindControl<zui::Label>(L"CompleteViewlabel", L"Label", vertCompleteView_);
    }
}

// Takes the visibility and checked state of the auto-start box from two script globals, then lets
// SubstitutePathToken fill in the path. A missing box is skipped.
void CDlgInstall::ApplyScriptDefaults() {
    ZRLScriptEngine& engine = ZRLScriptEngine::Instance();
    const bool visible = engine.GetGlobalBoolean("global_startup_check_visable");
    const bool checked = engine.GetGlobalBoolean("global_startup_check");
    if (checkAutoStartup_) {
        checkAutoStartup_->SetVisible(visible);
        checkAutoStartup_->Selected(checked);
    }
    SubstitutePathToken();
}

// Dispatches on notification type and sender name. A handled click or selection change returns
// here; everything else, including a notification without a sender (empty name), goes on to the
// toolkit's handler.
void CDlgInstall::Notify(zui::Notification& msg) {
    const std::wstring name = msg.sender ? msg.sender->Name() : std::wstring();
    if (msg.type == L"click") {
        if (name == L"BtnClose") return OnCloseRequest();
        if (name == L"BtnLicenceLink") return OnLicenceClick();
        if (name == L"BtnInstall") return OnInstallClick();
        if (name == L"BtnSelectPath") return OnSelectPathClick();
        if (name == L"BtnStart") return OnStartClick();
    } else if (msg.type == L"selectchanged") {
        if (name == L"CheckLicence") return OnConsentChanged();
    } else if (msg.type == L"timer") {
        return OnTimer(msg);
    }
    SkinWindow::Notify(msg);
}

// Does nothing while installing or already closing. On the shown completion view it closes at once
// with code 1; otherwise it asks the person to confirm and closes with code 2 on OK.
void CDlgInstall::OnCloseRequest() {
    if (state_ == State::Installing || state_ == State::Closing) return;
    if (vertCompleteView_ && vertCompleteView_->IsVisible() && state_ == State::Complete) {
        CloseNow(1);
        return;
    }
    if (::MessageBoxW(GetHWND(), L"您确定要退出安装程序？", L"提醒", MB_OKCANCEL | MB_ICONQUESTION) == IDOK) {
        CloseNow(2);
    }
}

void CDlgInstall::OnLicenceClick() {
    const std::wstring url = ZRLScriptEngine::Instance().GetGlobalString("global_licence_url");
    ::ShellExecuteW(nullptr, nullptr, url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// The install button is enabled exactly while the licence box is ticked; with either control
// missing, nothing changes.
void CDlgInstall::OnConsentChanged() {
    if (!checkLicence_ || !btnInstall_) return;
    btnInstall_->SetEnabled(checkLicence_->IsSelected());
    TRACE(L"licence consent %s: install button %s\r\n", checkLicence_->IsSelected() ? L"given" : L"withdrawn",
          checkLicence_->IsSelected() ? L"enabled" : L"disabled");
}

// State is set to Closing before Close, so OnCloseRequest and the Esc key ignore any request that
// arrives while the window goes down.
void CDlgInstall::CloseNow(UINT code) {
    state_ = State::Closing;
    Close(code);
}

// Timers on the progress bar and the install view are removed first, so no further tick runs. The
// outcome comes from the free function of the same name applied to the engine's recorded stop, and
// DestroyWindow then leads to OnDestroy and the end of the message loop.
void CDlgInstall::EndStoppedRun() {
    state_ = State::Closing;
    for (zui::Control* c : {static_cast<zui::Control*>(progressInstall_), static_cast<zui::Control*>(vertInstallView_)}) {
        if (c) PaintManager().RemoveTimers(c);
    }
    outcome_ = ::EndStoppedRun(ZRLScriptEngine::Instance().Stop(), false);
    ::DestroyWindow(GetHWND());
}

// True only for Esc in the start or completion state; it returns false for any other key or state.
bool CDlgInstall::OnKey(UINT vk) {
    // Esc asks to close on the start and completion views (Enter on a focused
    // button is the toolkit's: on the completion view the start button has the focus).
    if (vk == VK_ESCAPE && (state_ == State::Start || state_ == State::Complete)) {
        OnCloseRequest();
        return true;
    }
    return false;
}

LRESULT CDlgInstall::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    // While the worker installs, nothing may end the process half-way: close
    // requests from the keyboard, the taskbar or other programs are ignored and
    // a session end is refused.
    if (state_ == State::Installing) {
        if (msg == WM_CLOSE) {
            TRACE(L"close request ignored while installing\r\n");
            return 0;
        }
        if (msg == WM_QUERYENDSESSION) return FALSE;
    }
    return SkinWindow::HandleMessage(msg, wParam, lParam);
}

// Posting the quit message ends the thread's message loop; handled stays FALSE so the toolkit's
// own destroy handling still runs.
LRESULT CDlgInstall::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
    ::PostQuitMessage(0);
    handled = FALSE;
    return 0;
}

// InstallWorker posts UM_INSTALL_FINISHED with 0 when the install and completion phases both ran
// through, and 1 otherwise. Other messages pass on with handled FALSE.
LRESULT CDlgInstall::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM, BOOL& handled) {
    handled = FALSE;
    if (msg == UM_INSTALL_FINISHED) OnInstallFinished(wParam);
    return 0;
}
